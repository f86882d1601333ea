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
    Run startRun(const WindowOptions& options, const Display& display, PictureSampler& sampler,
                 DrawingRecord& record, const RunStart& start) override {
        auto frontend =
            std::make_unique<WindowFrontend>(*screen_, options, display, sampler, record, start);
        last_ = frontend.get();
        OperationObserver* operations = frontend.get();
        return {std::move(frontend), operations};
    }
    bool closed() const override { return last_ != nullptr && last_->closed(); }

  private:
    WindowSystem system_;
    std::optional<WindowScreen> screen_;
    const WindowFrontend* last_ = nullptr;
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
