// The window module's entries (libcodedemo_window.so): the window system,
// its window and the runs shown in it, made here so that SDL is loaded
// with them.
#include <optional>

#include "frontends/window/window_module.h"

namespace codedemo {

namespace {

class SdlWindowSession final : public WindowSession {
  public:
    void openScreen(const WindowOptions& options) override { screen_.emplace(system_, options); }
    std::unique_ptr<WindowFrontend> startRun(const WindowOptions& options, const Display& display,
                                             PictureSampler& sampler,
                                             const WindowRunStart& start) override {
        return std::make_unique<WindowFrontend>(*screen_, options, display, sampler, start);
    }

  private:
    WindowSystem system_;
    std::optional<WindowScreen> screen_;
};

}  // namespace

}  // namespace codedemo

extern "C" __attribute__((visibility("default"))) int codedemoWindowModuleVersion() {
    return codedemo::kWindowModuleVersion;
}

extern "C" __attribute__((visibility("default"))) codedemo::WindowSession*
codedemoStartWindowSession() {
    return new codedemo::SdlWindowSession();
}
