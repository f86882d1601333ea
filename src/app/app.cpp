#include "app/app.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "core/demo_state.h"
#include "core/driver.h"
#include "platform/display.h"
#include "platform/headless_host.h"
#include "platform/picture_sampler.h"
#include "platform/run_log.h"
#include "platform/services.h"
#include "platform/trace_writer.h"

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

int play(const AppOptions& options) {
    Display display;
    RunLog log;
    std::unique_ptr<TraceWriter> trace;
    std::FILE* traceFile = nullptr;
    if (!options.tracePath.empty()) {
        traceFile = options.tracePath == "-" ? stdout : std::fopen(options.tracePath.c_str(), "w");
        if (traceFile == nullptr)
            throw UsageError("cannot write " + options.tracePath);
        trace = std::make_unique<TraceWriter>(traceFile);
        log.add(*trace);
    }
    PictureSampler sampler(display, log);
    HeadlessHost host(headlessOptions(options), sampler);
    host.watchInterrupt(&interruptStatus);
    ScreenServices services(display, host, log);
    auto state = std::make_unique<DemoState>();
    DriverOptions driverOptions;
    driverOptions.seed = options.seed;
    int status = runDemo(*state, services, driverOptions);
    sampler.finish(host.now());
    log.end(host.now(), status);
    if (traceFile != nullptr && traceFile != stdout)
        std::fclose(traceFile);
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
        installSignalHandlers();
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
