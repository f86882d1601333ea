/*
 * Loads the window's module, finds its entry by name and calls that to start the session.
 */
#include "frontends/window/window_module.h"

#include <stdexcept>
#include <string>

#include "modules/module_loader.h"

namespace codedemo {

std::unique_ptr<WindowSession> startWindowSession() {
    static constexpr ModuleKind kWindowModule{kWindowModuleName, "window module", "a window",
                                              kWindowModuleVersionName, kWindowModuleVersion};
    // Loading and look-up share this text, so the one throw below serves both failures.
    std::string reason;
    void* module = loadModule(kWindowModule, reason);
    auto start = module == nullptr ? nullptr
                                   : reinterpret_cast<StartWindowSession>(moduleEntry(
                                         module, kWindowModule, kStartWindowSessionName, reason));
    if (start == nullptr) throw std::runtime_error(reason);
    // The entry hands over a bare pointer, owned from here on.
    return std::unique_ptr<WindowSession>(start());
}

}  // namespace codedemo
