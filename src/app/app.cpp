#include "app/app.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/options.h"
#include "app/run_options.h"
#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "frontends/window/window_frontend.h"
#include "machine/display.h"
#include "machine/fault.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "outputs/crt_view.h"
#include "outputs/fault_report.h"
#include "outputs/frame_writer.h"
#include "outputs/gif_recorder.h"
#include "outputs/output_file.h"
#include "outputs/output_targets.h"
#include "outputs/progress_line.h"
#include "outputs/recorder.h"
#include "outputs/recording_format.h"
#include "outputs/scaled_view.h"
#include "outputs/trace_writer.h"
#include "outputs/video_recorder.h"

namespace codedemo {

namespace {

volatile std::sig_atomic_t interruptStatus = 0;

// The status of a run ended because an output failed: the same as for an
// output refused before the run.
constexpr int kOutputFailed = 2;

// How many pictures may wait for a video's encoder. Headless, a few: the
// run goes at the encoder's pace, and so does its progress line. In the
// window, the whole demo's (about 600, 64 KB each): a slow encoder never
// holds the demo up, and catches up at the end.
constexpr int kHeadlessVideoQueue = 16;
constexpr int kWindowVideoQueue = 2048;

extern "C" void onSignal(int signal) {
    interruptStatus = 128 + signal;
}

// Every way of being stopped from outside ends the run as an interrupt:
// the outputs are completed and no temporary is left. A reader closing the
// pipe gives SIGPIPE (the write fails with EPIPE). Closing the terminal
// gives SIGHUP, unless the run was started to outlive it (nohup). A file
// growing past the size limit fails its write instead of killing the run.
// SA_RESTART keeps reads and writes from failing with EINTR.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaction(signal, &action, nullptr);
    struct sigaction hangup {};
    if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

WindowOptions windowOptions(const AppOptions& o) {
    WindowOptions w;
    w.fullscreen = o.fullscreen;
    w.scale = o.scale;
    w.squarePixels = o.squarePixels;
    w.workCostSeconds = o.workCostMicroseconds * 1e-6;
    w.crt = o.look == Look::crt;
    return w;
}

// Everything the run writes, checked before anything is created: distinct
// files, each writable.
void checkOutputs(const AppOptions& o) {
    std::vector<OutputTarget> targets;
    if (!o.tracePath.empty())
        targets.push_back({"--trace", o.tracePath, o.tracePath == "-", false});
    if (!o.framesDir.empty()) targets.push_back({"--frames", o.framesDir, false, true});
    for (const Recording& r : o.recordings) targets.push_back({"--record", r.path, false, false});
    if (auto clash = sameFileClash(targets)) throw UsageError(*clash);
    for (const auto& t : targets) {
        if (t.standardOutput)
            checkStandardOutput();
        else if (t.folder)
            checkFramesFolder(t.path);
        else
            checkWritable(t.path);
    }
}

// How a recording turns the pictures into the images it stores: the one
// place that chooses, from the options and the size the recording has
// when none is asked for.
std::unique_ptr<PictureView> recordingView(const AppOptions& o, RecordSize byDefault) {
    const RecordSize size = o.recordSize.value_or(byDefault);
    if (o.look == Look::crt) return std::make_unique<CrtView>(size.width, size.height);
    return std::make_unique<ScaledView>(size.width, size.height);
}

std::unique_ptr<Recorder> makeRecorder(const AppOptions& o, const std::string& path,
                                       RecordingFormat format, PictureView& view) {
    switch (formatRow(format).writer) {
        case RecordingWriter::Gif:
            return std::make_unique<GifRecorder>(path, view, &interruptStatus);
        case RecordingWriter::Video:
            return std::make_unique<VideoRecorder>(
                path, format, view, &interruptStatus,
                o.headless ? kHeadlessVideoQueue : kWindowVideoQueue);
    }
    return nullptr;
}

// The run's outputs. Each is completed when the run ends (RunLog::end) and
// removed, with no trace of it, when the run never starts.
struct Outputs : RunObserver {
    Outputs(const AppOptions& o, RunLog& log) {
        if (o.tracePath == "-")
            trace = std::make_unique<TraceWriter>(OutputFile::StandardOutput{});
        else if (!o.tracePath.empty())
            trace = std::make_unique<TraceWriter>(o.tracePath, &interruptStatus);
        if (trace) log.add(*trace);
        if (!o.framesDir.empty()) {
            views.push_back(recordingView(o, kDisplaySize));
            recordings.push_back(std::make_unique<FrameWriter>(o.framesDir, *views.back()));
        }
        for (const Recording& r : o.recordings) {
            views.push_back(recordingView(o, formatRow(r.format).defaultSize));
            recordings.push_back(makeRecorder(o, r.path, r.format, *views.back()));
        }
        for (const auto& r : recordings) log.add(*r);
        log.add(*this);
    }
    bool any() const { return trace || !recordings.empty(); }
    bool failed() const {
        return (trace && trace->failed()) || std::any_of(recordings.begin(), recordings.end(),
                                                         [](const auto& r) { return r->failed(); });
    }
    // An output that fails ends the run: nothing after it could be kept.
    void picture(double, int, const Picture&) override {
        if (interruptStatus == 0 && failed()) interruptStatus = kOutputFailed;
    }

    // Declared before the recordings that use them, so that they outlive them.
    std::vector<std::unique_ptr<PictureView>> views;
    std::unique_ptr<TraceWriter> trace;
    std::vector<std::unique_ptr<Recorder>> recordings;
};

// A signal that came while the frontend started ends the program before
// the run: nothing is written, earlier files stay.
int runHeadless(const AppOptions& options, RunLog& log, bool writesFiles) {
    std::unique_ptr<ProgressLine> progress;
    if (writesFiles && isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(stderr);
        log.add(*progress);
    }
    auto machine = std::make_unique<HeadlessMachine>(log, headlessOptions(options));
    machine->frontend.watchInterrupt(&interruptStatus);
    if (interruptStatus != 0) return interruptStatus;
    auto state = std::make_unique<DemoState>();
    return runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log,
                        driverOptions(options));
}

int runWindow(const AppOptions& options, RunLog& log, const WindowSystem& system) {
    auto display = std::make_unique<Display>();
    PictureSampler sampler(*display, log);
    WindowFrontend frontend(system, windowOptions(options), *display, sampler);
    frontend.watchInterrupt(&interruptStatus);
    if (interruptStatus != 0) return interruptStatus;
    ScreenServices services(*display, frontend, log);
    auto state = std::make_unique<DemoState>();
    return runDemoToEnd(*state, services, frontend, sampler, log, driverOptions(options));
}

// The window system and the handlers come first, before any temporary
// exists. A run that never starts (no window, or a signal while waiting for
// a pipe's reader) leaves no files at all.
int play(const AppOptions& options) {
    std::optional<WindowSystem> windowSystem;
    if (!options.headless) windowSystem.emplace();
    installSignalHandlers();
    checkOutputs(options);
    try {
        RunLog log;
        FaultReport faultReport(stderr);
        log.add(faultReport);
        Outputs outputs(options, log);
        return options.headless ? runHeadless(options, log, outputs.any())
                                : runWindow(options, log, *windowSystem);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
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
        std::cerr << refusalLine(e) << "\n";
        return 2;
    } catch (const WriteError& e) {
        // A reader that closed the pipe wants no more: no message, the
        // status of the signal that says so.
        if (e.errorNumber() == EPIPE) return 128 + SIGPIPE;
        std::cerr << "codedemo: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "codedemo: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace codedemo
