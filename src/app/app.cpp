#include "app/app.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "app/options.h"
#include "app/run_options.h"
#include "core/demo_state.h"
#include "demo/driver.h"
#include "demo/later_start.h"
#include "files/output_file.h"
#include "files/output_targets.h"
#include "files/shown_name.h"
#include "frontends/headless/headless_machine.h"
#include "frontends/window/window_module.h"
#include "machine/display.h"
#include "machine/drawing_record.h"
#include "machine/fault.h"
#include "machine/pc_clock.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "outputs/fault_report.h"
#include "outputs/frame_writer.h"
#include "outputs/gif_recorder.h"
#include "outputs/output_set.h"
#include "outputs/progress_line.h"
#include "outputs/recorder.h"
#include "outputs/recording_format.h"
#include "outputs/trace_writer.h"
#include "outputs/video_recorder.h"
#include "pictures/crt_view.h"
#include "pictures/making_of.h"
#include "pictures/scaled_view.h"
#include "video/video_module.h"

namespace codedemo {

namespace {

volatile std::sig_atomic_t interruptStatus = 0;
// How many signals came: one while the outputs are being completed ends
// the wait for them.
volatile std::sig_atomic_t signalsCaught = 0;

// How many pictures may wait for a video's encoder. Headless, a few: the
// run goes at the encoder's pace, and so does its progress line. In the
// window, the whole demo's (about 600, 64 KB each): a slow encoder never
// holds the demo up, and catches up at the end.
constexpr int kHeadlessVideoQueue = 16;
constexpr int kWindowVideoQueue = 2048;

// The thread that runs the demo, and a signal that only wakes it. The
// kernel gives a signal to any thread that does not block it (a frame
// writer's, an encoder's), where the demo's thread may be asleep for
// seconds (the closing message stands 2 s) without seeing the flag set.
pthread_t demoThread;
int wakeSignal = 0;

extern "C" void onSignal(int signal) {
    interruptStatus = 128 + signal;
    // A closed pipe asks no one to stop waiting.
    if (signal != SIGPIPE) signalsCaught = signalsCaught + 1;
    if (!pthread_equal(pthread_self(), demoThread)) pthread_kill(demoThread, wakeSignal);
}

// Its arrival is all: it ends the demo's sleep, which then sees the flag.
extern "C" void onWake(int) {}

// Every way of being stopped from outside ends the run as an interrupt:
// the outputs are completed and no temporary is left. A reader closing the
// pipe gives SIGPIPE (the write fails with EPIPE). Closing the terminal
// gives SIGHUP, unless the run was started to outlive it (nohup). A file
// growing past the size limit fails its write instead of killing the run.
// SA_RESTART keeps reads and writes from failing with EINTR.
void installSignalHandlers() {
    demoThread = pthread_self();
    wakeSignal = SIGRTMIN;
    struct sigaction wake {};
    wake.sa_handler = onWake;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART;
    sigaction(wakeSignal, &wake, nullptr);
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
    w.makingOf = o.view == View::pages;
    w.speed = o.speed;
    return w;
}

// Everything the run writes, checked before anything is created: distinct
// files, each writable.
void checkOutputs(const AppOptions& o) {
    std::vector<OutputTarget> targets;
    if (!o.tracePath.empty())
        targets.push_back({"--trace", o.tracePath, o.tracePath == "-", false});
    if (!o.framesDir.empty()) targets.push_back({"--frames", o.framesDir, false, true});
    for (const Recording& r : o.recordings) {
        targets.push_back({"--record", r.path, false, false});
        if (o.checksums && formatRow(r.format).archive)
            targets.push_back({"--checksums", checksumsPath(r.path), false, false});
    }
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

// The making-of view's size when none is asked for: 1x where the plain
// picture is stored at its own size, twice that for the videos, which
// store the picture larger.
RecordSize makingOfSize(RecordSize plainByDefault) {
    const int scale = plainByDefault.width > kScreenWidth ? 2 : 1;
    return {kMakingOfWidth * scale, kMakingOfHeight * scale};
}

// How a recording turns the pictures into the images it stores: the one
// place that chooses, from the options and the size the recording has
// when none is asked for. The making-of view reads the run's drawing
// record.
std::unique_ptr<PictureView> recordingView(const AppOptions& o, RecordSize byDefault,
                                           const DrawingRecord* record) {
    if (o.view == View::pages) {
        const RecordSize size = o.recordSize.value_or(makingOfSize(byDefault));
        return std::make_unique<MakingOfView>(size.width, size.height, *record);
    }
    const RecordSize size = o.recordSize.value_or(byDefault);
    if (o.look == Look::crt) return std::make_unique<CrtView>(size.width, size.height);
    return std::make_unique<ScaledView>(size.width, size.height);
}

// A video's rate: the one asked for, else its format's.
int videoRate(const RecordingFormatRow& row, std::optional<int> asked) {
    return asked.value_or(row.defaultRate.value_or(60));
}

std::unique_ptr<Recorder> makeRecorder(const AppOptions& o, const std::string& path,
                                       RecordingFormat format, PictureView& view) {
    const RecordingFormatRow& row = formatRow(format);
    if (!row.codec) return std::make_unique<GifRecorder>(path, view, &interruptStatus);
    // The making-of view queues its images whole (1.7 MB each at its video
    // size): the window keeps no more of them waiting than a headless run.
    const bool fewQueued = o.headless || view.readsMachine();
    return std::make_unique<VideoRecorder>(path, *row.codec, videoRate(row, o.recordRate), view,
                                           &interruptStatus,
                                           fewQueued ? kHeadlessVideoQueue : kWindowVideoQueue,
                                           o.checksums && row.archive, &signalsCaught);
}

// The run's outputs. Each is completed when the run's log ends, the
// recordings first and the trace last, so that the trace's end carries the
// status the program exits with; each is removed, with no trace of it, when
// the run never starts. A run shown from a later moment (`from`) feeds the
// trace the events from that moment on, and each recording a run that
// begins there.
struct Outputs : RunObserver {
    Outputs(const AppOptions& o, RunLog& log, std::optional<double> from,
            const DrawingRecord* record) {
        if (o.tracePath == "-")
            set.setTrace(std::make_unique<TraceWriter>(OutputFile::StandardOutput{}));
        else if (!o.tracePath.empty())
            set.setTrace(std::make_unique<TraceWriter>(o.tracePath, &interruptStatus));
        if (!o.framesDir.empty()) {
            views.push_back(recordingView(o, kDisplaySize, record));
            set.add(std::make_unique<FrameWriter>(o.framesDir, *views.back()));
        }
        for (const Recording& r : o.recordings) {
            views.push_back(recordingView(o, formatRow(r.format).defaultSize, record));
            set.add(makeRecorder(o, r.path, r.format, *views.back()));
        }
        for (const auto& recording : set.recordings())
            log.add(from ? shownFrom<RecordingFrom>(*from, *recording) : *recording);
        if (TraceWriter* trace = set.trace())
            log.add(from ? shownFrom<EventsFrom>(*from, *trace) : *trace);
        log.add(*this);
    }
    // An output that fails ends the run: nothing after it could be kept.
    // The run stops as if interrupted; its status is the failure's.
    void picture(double, int, const Picture&) override {
        if (interruptStatus == 0 && set.failed()) interruptStatus = kOutputFailed;
    }

    template <typename View>
    RunObserver& shownFrom(double from, RunObserver& output) {
        laterViews.push_back(std::make_unique<View>(from, output));
        return *laterViews.back();
    }

    // Declared before the recordings that use them, so that they outlive them.
    std::vector<std::unique_ptr<PictureView>> views;
    OutputSet set;
    std::vector<std::unique_ptr<RunObserver>> laterViews;
};

bool writesFiles(const AppOptions& o) {
    return !o.tracePath.empty() || !o.framesDir.empty() || !o.recordings.empty();
}

// Names each output that failed, once the run (and its progress line) is
// over, and gives the status the program exits with: the outputs' when they
// hold a failure or the run that ended the program, else that of the loop's
// later run that did (a signal, an error stop).
int reportEnd(const RunLog& log, int runStatus) {
    for (const OutputFailure& failure : log.failures())
        if (!failure.readerGone()) std::cerr << "codedemo: " << cannotWrite(failure) << "\n";
    const int outputsStatus = log.endStatus().value_or(runStatus);
    return outputsStatus != 0 ? outputsStatus : runStatus;
}

// A signal that came while the frontend started ends the program before
// the run: nothing is written, earlier files stay.
int runHeadless(const AppOptions& options, RunLog& log, DrawingRecord* record) {
    auto machine = std::make_unique<HeadlessMachine>(log, headlessOptions(options));
    machine->frontend.watchInterrupt(&interruptStatus);
    if (record != nullptr) {
        record->watch(machine->display);
        machine->services.watchOperations(record);
    }
    if (interruptStatus != 0) return interruptStatus;
    auto state = std::make_unique<DemoState>();
    return runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log,
                        driverOptions(options));
}

// The window's run in the terms of a run begun at a moment: from its
// start, at the time of day it starts, unless shown from a later moment.
RunStart windowRunStart(const AppOptions& o) {
    if (!o.startAt) return {o.seed, std::nullopt, {}, 0};
    return {o.seed, o.startTime, {}, *o.startAt};
}

// With --loop the window plays run after run, each with a new seed (from
// the timer) unless one is given, until it is closed, a signal comes or a
// run ends otherwise than normally. The outputs hold the first run (`first`,
// which may be shown from a later moment); the later ones go to
// `laterRuns`.
int runWindow(const AppOptions& options, const AppOptions& first, RunLog& log, RunLog& laterRuns,
              WindowSession& window, DrawingRecord& record) {
    window.openScreen(windowOptions(options));
    AppOptions again = options;
    again.startAt.reset();
    const AppOptions* run = &first;
    for (RunLog* runLog = &log;; runLog = &laterRuns, run = &again) {
        auto display = std::make_unique<Display>();
        PictureSampler sampler(*display, *runLog);
        record.watch(*display);
        const WindowSession::Run shown =
            window.startRun(windowOptions(*run), *display, sampler, record, windowRunStart(*run));
        Frontend& frontend = *shown.frontend;
        frontend.watchInterrupt(&interruptStatus);
        if (interruptStatus != 0) return interruptStatus;
        ScreenServices services(*display, frontend, *runLog);
        services.watchOperations(shown.operations);
        auto state = std::make_unique<DemoState>();
        const int status =
            runDemoToEnd(*state, services, frontend, sampler, *runLog, driverOptions(*run));
        if (!options.loop || status != 0 || window.closed()) return status;
    }
}

// A run is a function of its seed, its time of day and its keys, so a run
// shown from a later moment keeps them all: it starts at the headless
// clock's time of day, and the window shows at T what a headless run of
// the same options does. A window run without --seed picks its seed from
// the timer first, as the run itself would have.
AppOptions replayable(const AppOptions& o) {
    AppOptions r = o;
    if (!o.headless && o.startAt && !o.seed)
        r.seed = static_cast<double>(
            timerReading(tickAt(localTimeOfDay(std::chrono::system_clock::now()))));
    return r;
}

// A moment at or past the run's end is refused with the run's length.
void checkStartAt(const AppOptions& o) {
    const double length = runLength(o, &interruptStatus);
    if (interruptStatus != 0) throw ProgramEnd{interruptStatus};
    if (auto refusal = pastTheEnd(*o.startAt, length)) throw std::runtime_error(*refusal);
}

// The window system and the handlers come first, before any temporary
// exists. A run that never starts (no window, a moment past the run's end,
// or a signal while waiting for a pipe's reader) leaves no files at all.
int play(const AppOptions& options) {
    std::unique_ptr<WindowSession> window;
    if (!options.headless) window = startWindowSession();
    installSignalHandlers();
    checkOutputs(options);
    try {
        const AppOptions first = replayable(options);
        if (first.startAt) checkStartAt(first);
        // Standard error as the program found it: the video module keeps
        // what its libraries print to stderr from its loading on.
        FILE* const terminal = stderr;
        RunLog log;
        FaultReport faultReport(terminal);
        log.add(faultReport);
        // Before the outputs, so that its last line is written before what
        // completing them says.
        std::unique_ptr<ProgressLine> progress;
        if (first.headless && writesFiles(first) && isatty(STDERR_FILENO)) {
            progress = std::make_unique<ProgressLine>(terminal);
            log.add(*progress);
        }
        // The window can show the making-of view at any moment (F9); headless,
        // only a run that records it keeps the record. It hears of each
        // picture before the recordings that show it.
        std::unique_ptr<DrawingRecord> record;
        if (!first.headless || first.view == View::pages) {
            record = std::make_unique<DrawingRecord>();
            log.add(*record);
        }
        Outputs outputs(first, log, first.startAt, record.get());
        int status = 0;
        if (first.headless) {
            status = runHeadless(first, log, record.get());
        } else {
            RunLog laterRuns;
            laterRuns.add(faultReport);
            laterRuns.add(*record);
            status = runWindow(options, first, log, laterRuns, *window, *record);
        }
        return reportEnd(log, status);
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

// One line for each video format at its default size and rate: what the
// measuring scripts give other encoders, read from the module that encodes.
int printEncoderSettings() {
    std::string reason;
    const std::optional<VideoModule> module = VideoModule::load(reason);
    if (!module) throw std::runtime_error(reason);
    for (const RecordingFormatRow& row : recordingFormats()) {
        if (!row.codec) continue;
        const RecordSize size = row.defaultSize;
        VideoShape shape;
        shape.codec = *row.codec;
        shape.width = size.width;
        shape.height = size.height;
        shape.pixel = pixelAspect(size.width, size.height);
        shape.rate = videoRate(row, {});
        std::cout << "{\"format\":\"" << row.extension.substr(1)
                  << "\",\"settings\":" << module->settings(shape) << "}\n";
    }
    return 0;
}

}  // namespace

int runApp(const std::vector<std::string>& args) {
    try {
        ParseOutcome outcome = parseCommandLine(args);
        if (outcome.printAndExit) {
            std::cout << *outcome.printAndExit;
            return 0;
        }
        if (outcome.printEncoderSettings) return printEncoderSettings();
        return play(outcome.options);
    } catch (const UsageError& e) {
        std::cerr << refusalLine(e) << "\n";
        return 2;
    } catch (const OutputFailure& failure) {
        // A reader that closed the pipe wants no more: no message, the
        // status of the signal that says so.
        if (failure.readerGone()) return 128 + SIGPIPE;
        std::cerr << "codedemo: " << cannotWrite(failure) << "\n";
        return kOutputFailed;
    } catch (const std::bad_alloc&) {
        std::cerr << "codedemo: out of memory\n";
        return kOutputFailed;
    } catch (const std::exception& e) {
        std::cerr << "codedemo: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace codedemo
