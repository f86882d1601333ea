#include "app/app.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "frontends/window/window_frontend.h"
#include "machine/display.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "outputs/fault_report.h"
#include "outputs/frame_writer.h"
#include "outputs/gif_recorder.h"
#include "outputs/output_file.h"
#include "outputs/progress_line.h"
#include "outputs/trace_writer.h"

namespace codedemo {

namespace {

volatile std::sig_atomic_t interruptStatus = 0;

extern "C" void onSignal(int signal) {
    interruptStatus = 128 + signal;
}

void installSignalHandlers() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

HeadlessOptions headlessOptions(const AppOptions& o) {
    HeadlessOptions h;
    h.startTimeOfDay = o.startTime;
    h.workCostSeconds = o.workCostMicroseconds * 1e-6;
    h.keyTimes = o.keyTimes;
    return h;
}

WindowOptions windowOptions(const AppOptions& o) {
    WindowOptions w;
    w.fullscreen = o.fullscreen;
    w.scale = o.scale;
    w.squarePixels = o.squarePixels;
    w.workCostSeconds = o.workCostMicroseconds * 1e-6;
    return w;
}

// The trace goes to standard output or to a file completed by a rename.
class TraceOutput {
  public:
    explicit TraceOutput(const std::string& path) {
        if (path == "-") {
            stream_ = stdout;
            return;
        }
        file_ = std::make_unique<OutputFile>(path);
        stream_ = std::fopen(file_->writePath().c_str(), "w");
        if (stream_ == nullptr) throwCannotWrite(path, errno);
    }
    ~TraceOutput() {
        if (file_ && stream_ != nullptr) std::fclose(stream_);
    }
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    std::FILE* stream() const { return stream_; }
    void commit() {
        if (!file_) {
            std::fflush(stream_);
            return;
        }
        bool failed = std::fclose(stream_) != 0;
        stream_ = nullptr;
        if (failed) throwCannotWrite(file_->target(), errno);
        file_->commit();
    }

  private:
    std::unique_ptr<OutputFile> file_;
    std::FILE* stream_ = nullptr;
};

// Everything the run writes, checked before the demo starts.
struct Outputs {
    explicit Outputs(const AppOptions& o, RunLog& log) {
        if (!o.recordPath.empty()) checkWritable(o.recordPath);
        if (!o.tracePath.empty() && o.tracePath != "-") checkWritable(o.tracePath);
        // Last, since it creates the folder: a refusal above leaves nothing.
        if (!o.framesDir.empty()) checkWritableDir(o.framesDir);
        if (!o.tracePath.empty()) {
            trace = std::make_unique<TraceOutput>(o.tracePath);
            traceWriter = std::make_unique<TraceWriter>(trace->stream());
            log.add(*traceWriter);
        }
        if (!o.framesDir.empty()) {
            frames = std::make_unique<FrameWriter>(o.framesDir);
            log.add(*frames);
        }
        if (!o.recordPath.empty()) {
            gif = std::make_unique<GifRecorder>(o.recordPath);
            log.add(*gif);
        }
    }
    bool any() const { return trace || frames || gif; }
    void commit() {
        if (trace) trace->commit();
    }

    std::unique_ptr<TraceOutput> trace;
    std::unique_ptr<TraceWriter> traceWriter;
    std::unique_ptr<FrameWriter> frames;
    std::unique_ptr<GifRecorder> gif;
};

DriverOptions driverOptions(const AppOptions& o) {
    DriverOptions d;
    d.seed = o.seed;
    return d;
}

int runHeadless(const AppOptions& options, RunLog& log, bool writesFiles, bool& started) {
    std::unique_ptr<ProgressLine> progress;
    if (writesFiles && isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(stderr);
        log.add(*progress);
    }
    auto machine = std::make_unique<HeadlessMachine>(log, headlessOptions(options));
    machine->frontend.watchInterrupt(&interruptStatus);
    installSignalHandlers();
    started = true;
    auto state = std::make_unique<DemoState>();
    return runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log,
                        driverOptions(options));
}

int runWindow(const AppOptions& options, RunLog& log, bool& started) {
    auto display = std::make_unique<Display>();
    PictureSampler sampler(*display, log);
    WindowFrontend frontend(windowOptions(options), *display, sampler);
    frontend.watchInterrupt(&interruptStatus);
    installSignalHandlers();  // after the window, so that SDL's own do not win
    started = true;
    ScreenServices services(*display, frontend, log);
    auto state = std::make_unique<DemoState>();
    return runDemoToEnd(*state, services, frontend, sampler, log, driverOptions(options));
}

// SDL would fall back to a screenless driver and play the whole demo to
// nobody; only an explicit SDL_VIDEODRIVER may ask for that.
void checkDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return;
    }
    throw std::runtime_error(
        "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); use "
        "--headless to render without one");
}

int play(const AppOptions& options) {
    if (!options.headless) checkDisplay();
    RunLog log;
    FaultReport faultReport(stderr);
    log.add(faultReport);
    Outputs outputs(options, log);
    // An output that fails at the end must not take the trace of the run
    // down with it.
    // A run that never started (no window) leaves no files at all.
    std::exception_ptr failure;
    bool started = false;
    int status = 0;
    try {
        status = options.headless ? runHeadless(options, log, outputs.any(), started)
                                  : runWindow(options, log, started);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (started) outputs.commit();
    if (failure) std::rethrow_exception(failure);
    return status;
}

}  // namespace

int runApp(const std::vector<std::string>& args) {
    try {
        ParseOutcome outcome = parseCommandLine(args);
        if (outcome.printAndExit) {
            std::cout << *outcome.printAndExit;
            return 0;
        }
        return play(outcome.options);
    } catch (const UsageError& e) {
        std::cerr << "codedemo: " << e.what() << " (see --help)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "codedemo: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace codedemo
