#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

namespace codedemo {

namespace {

constexpr const char* kKeysHelp =
    "Keys while the demo plays in a window:\n"
    "  any key       skip ahead: ends the opening (and the program), the show, or the swarm\n"
    "  Pause         freeze the picture and the clock until the next key press\n"
    "  F11, Alt+Enter  toggle full screen\n"
    "  F12           save a PNG screenshot of the picture in the current folder\n"
    "  closing the window ends the program at once\n";

bool parseNumber(const std::string& text, double& value) {
    return !text.empty() && CLI::detail::lexical_cast(text, value) && std::isfinite(value);
}

const CLI::Validator kNonNegative(
    [](std::string& value) -> std::string {
        double v = 0;
        if (!parseNumber(value, v) || v < 0) return value + " is not a non-negative number";
        return {};
    },
    "NUMBER >= 0");

const CLI::Validator kNotEmpty(
    [](std::string& value) -> std::string {
        if (value.empty()) return "a name is needed";
        return {};
    },
    "");

std::vector<double> parseKeyTimes(const std::string& list) {
    std::vector<double> times;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
        double v = 0;
        if (!parseNumber(item, v) || v < 0)
            throw UsageError("--keys: '" + item + "' is not a non-negative number of seconds");
        times.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!std::is_sorted(times.begin(), times.end()))
        throw UsageError("--keys: times must be given in ascending order");
    return times;
}

const CLI::Validator kTimeOfDay(
    [](std::string& value) -> std::string {
        double v = 0;
        if (!parseNumber(value, v) || !(v >= 0.0 && v < 86400.0))
            return "value " + value + " is not a time of day in seconds (0 <= S < 86400)";
        return {};
    },
    "0..86400");

}  // namespace

ParseOutcome parseCommandLine(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    AppOptions& o = outcome.options;
    CLI::App app{
        "codedemo: a 16-colour demo from the VGA era, played in a window or rendered "
        "headless to a trace, PNG frames or an animated GIF.",
        "codedemo"};
    app.footer(kKeysHelp);
    app.set_version_flag("--version", std::string("codedemo ") + CODEDEMO_VERSION,
                         "Print the version and exit.");

    auto* headless = app.add_flag("--headless", o.headless,
                                  "Render without a window, on a virtual clock (fast and "
                                  "deterministic).");
    app.add_option("--seed", o.seed,
                   "Seed the random numbers with N instead of the timer, for a reproducible run.")
        ->type_name("N")
        ->check(kNonNegative);
    std::vector<std::string> keyLists;  // --keys may be given more than once
    auto* keys = app.add_option("--keys", keyLists,
                                "Headless: press a key when the clock reaches each of these "
                                "seconds after the start (ascending, comma-separated).")
                     ->type_name("T[,T...]");
    auto* start = app.add_option("--start-time", o.startTime,
                                 "Headless: the time of day at the start, in seconds since "
                                 "midnight (default 43200).")
                      ->type_name("S")
                      ->check(kTimeOfDay);
    auto* cost = app.add_option("--work-cost", o.workCostMicroseconds,
                                "Headless: each drawing, copying, clearing or printing call "
                                "takes US microseconds, as on a slower machine (default 0).")
                     ->type_name("US")
                     ->check(kNonNegative);
    app.add_option("--trace", o.tracePath,
                   "Write the run's events as JSON lines to FILE ('-' for standard output).")
        ->type_name("FILE")
        ->check(kNotEmpty);
    app.add_option("--frames", o.framesDir,
                   "Write every picture as DIR/NNNNNN.png and DIR/frames.ffconcat for ffmpeg.")
        ->type_name("DIR")
        ->check(kNotEmpty);
    app.add_option("--record", o.recordPath,
                   "Record the run as an animated GIF with the pictures' own timing.")
        ->type_name("FILE.gif")
        ->check(kNotEmpty);
    auto* fullscreen = app.add_flag("--fullscreen", o.fullscreen, "Window: start in full screen.");
    auto* scale = app.add_option("--scale", o.scale,
                                 "Window: open at N times 320x240 (default: about three "
                                 "times).")
                      ->type_name("N")
                      ->check(CLI::Range(1, 64));
    auto* square = app.add_flag("--square-pixels", o.squarePixels,
                                "Window: show square pixels instead of the 4:3 monitor shape.");

    for (auto* opt : {keys, start, cost}) opt->needs(headless);
    for (auto* opt : {fullscreen, scale, square}) opt->excludes(headless);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        outcome.printAndExit = app.help();
        return outcome;
    } catch (const CLI::CallForVersion&) {
        outcome.printAndExit = app.version() + "\n";
        return outcome;
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    if (!keyLists.empty()) {
        std::string joined = keyLists.front();
        for (std::size_t i = 1; i < keyLists.size(); ++i) joined += "," + keyLists[i];
        o.keyTimes = parseKeyTimes(joined);
    }
    return outcome;
}

}  // namespace codedemo
