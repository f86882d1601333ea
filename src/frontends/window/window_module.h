// The window as the program sees it. SDL2 brings some fifty libraries of
// its own (sound servers, X11, Wayland, codecs), whose loading would cost
// every run its start-up, so the window's code is a module,
// libcodedemo_window.so beside the program, loaded only when a window
// opens: a headless run, --help and --version start without it. Built with
// the program (a module of another build is refused), it shares the
// program's types and standard library, and exceptions cross it: a window
// that cannot open throws std::runtime_error, a closed window or a signal
// ends the run with ProgramEnd.
#pragma once

#include <memory>

#include "frontends/window/window_frontend.h"

namespace codedemo {

// SDL's video, started by the module's entry; then the window, and run
// after run in it. The program sees the runs as frontends only: the window
// frontend's own class (and its type, which the sanitizers check calls
// against) is the module's.
class WindowSession {
  public:
    virtual ~WindowSession() = default;
    // Opens the window, showing a black picture.
    virtual void openScreen(const WindowOptions& options) = 0;
    // A run in the open window, from `start`, which tells the making-of
    // view (`record`) what it draws and hears of each display operation
    // through `operations`.
    struct Run {
        std::unique_ptr<Frontend> frontend;
        OperationObserver* operations = nullptr;
    };
    virtual Run startRun(const WindowOptions& options, const Display& display,
                         PictureSampler& sampler, DrawingRecord& record, const RunStart& start) = 0;
    // Whether the viewer closed the window during the run started last
    // (while its frontend lives): no run is to follow.
    virtual bool closed() const = 0;
};

// Loads the module and starts SDL's video (see WindowSystem): throws
// std::runtime_error with a one-line message when the module is missing or
// no window can be shown.
std::unique_ptr<WindowSession> startWindowSession();

// The module's entries, found by these names.
using StartWindowSession = WindowSession* (*)();
inline constexpr const char* kStartWindowSessionName = "codedemoStartWindowSession";
// Raised with every change to the window's headers: the module and the
// program must read the same structs and classes alike.
using WindowModuleVersion = int (*)();
inline constexpr const char* kWindowModuleVersionName = "codedemoWindowModuleVersion";
inline constexpr int kWindowModuleVersion = 4;
inline constexpr const char* kWindowModuleName = "libcodedemo_window.so";

}  // namespace codedemo
