#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "machine/picture.h"
#include "outputs/crt_view.h"

namespace codedemo {

namespace {

// Written by hand rather than generated: each option with what its value
// means and the values it takes, and nothing about the parser itself.
constexpr const char* kHelp =
    "Usage: codedemo [--fullscreen] [--scale N] [--square-pixels] [--work-cost US]\n"
    "                [--seed N] [--trace FILE] [--frames DIR] [--record FILE]...\n"
    "                [--record-size WxH] [--look crt|exact]\n"
    "       codedemo --headless [--keys T[,T...]] [--start-time S] [--work-cost US]\n"
    "                [--seed N] [--trace FILE] [--frames DIR] [--record FILE]...\n"
    "                [--record-size WxH] [--look crt|exact]\n"
    "       codedemo --help | --version\n"
    "\n"
    "A 16-colour demo from the VGA era, played in a window or rendered headless to a\n"
    "trace, PNG frames, an animated GIF or a video.\n"
    "\n"
    "Options:\n"
    "  --headless         no window: a virtual clock that moves only when the demo\n"
    "                     waits; fast and deterministic\n"
    "  --seed N           seed the random numbers with N instead of the timer, for a\n"
    "                     reproducible run; N is a whole number from 0 to 4294967295\n"
    "  --keys T[,T...]    headless: press a key when the clock reaches each time T,\n"
    "                     in seconds after the start (0 or more, ascending)\n"
    "  --start-time S     headless: the time of day at the start, in seconds since\n"
    "                     midnight, 0 <= S < 86400 (default 43200, noon)\n"
    "  --work-cost US     each drawing, copying, clearing or printing call takes US\n"
    "                     microseconds more, 0 to 1000000, as on a slower machine\n"
    "                     (default 0); the countup becomes visible\n"
    "  --trace FILE       write the run's events as JSON lines to FILE ('-' for\n"
    "                     standard output)\n"
    "  --frames DIR       write every picture as DIR/000001.png, ... and\n"
    "                     DIR/frames.ffconcat with their timing\n"
    "  --record FILE      record the run with the pictures' own timing, as the\n"
    "                     name's extension says: .gif an animated GIF, .mp4 an\n"
    "                     H.264 video, .webm a VP9 video, .mkv a lossless FFV1\n"
    "                     video; once per file, for several recordings\n"
    "  --record-size WxH  the size of every recording and frame: each side from\n"
    "                     1 to 4096 (even for .mp4 and .webm), scaled by nearest\n"
    "                     neighbour; default 1600x1200 for .mp4 and .webm,\n"
    "                     320x200 for the others\n"
    "  --look crt|exact   crt: the window and the recordings show scanlines and a\n"
    "                     slight glow of the lit pixels, as a monitor of the time\n"
    "                     did; exact (the default): the pixels as they are\n"
    "  --start-at T       begin T seconds after the start (0 or more): the run\n"
    "                     before T is played at once on the virtual clock\n"
    "  --loop             window: play again when the run ends, with a new seed\n"
    "                     each time unless --seed is given\n"
    "  --fullscreen       window: start in full screen\n"
    "  --scale N          window: open at N times 320x240, N from 1 to 64 (default:\n"
    "                     about three times, as far as the desktop allows)\n"
    "  --square-pixels    window: square pixels instead of the 4:3 monitor shape\n"
    "  --help             print this help and exit\n"
    "  --version          print the version and exit\n"
    "\n"
    "Keys while the demo plays in a window:\n"
    "  any key            skip ahead: ends the opening (and the program), the show,\n"
    "                     or the swarm\n"
    "  Pause              freeze the picture and the clock until the next key press\n"
    "  F11, Alt+Enter     toggle full screen\n"
    "  F12                save a PNG screenshot of the picture in the current folder\n"
    "  closing the window ends the program at once\n";

constexpr double kLargestSeed = 4294967295.0;
constexpr double kLargestWorkCost = 1e6;
constexpr int kLargestScale = 64;
// Twelve times the display and more would only make files too big to use.
constexpr int kLargestRecordSide = 4096;

// What each option's value must be, as the refusals say it.
constexpr const char* kSeedTakes = "a whole number from 0 to 4294967295";
constexpr const char* kStartTimeTakes = "a time of day in seconds since midnight, 0 <= S < 86400";
constexpr const char* kWorkCostTakes = "a number of microseconds from 0 to 1000000";
constexpr const char* kScaleTakes = "a whole number from 1 to 64";
constexpr const char* kKeysTakes = "a number of seconds after the start, 0 or more";
constexpr const char* kLookTakes = "crt or exact";
constexpr const char* kRecordSizeTakes = "WIDTHxHEIGHT, each side from 1 to 4096";

struct FormatName {
    const char* extension;
    RecordingFormat format;
    const char* name;
    // Colour is stored once per 2x2 pixels (4:2:0), so the sides are even.
    bool halvesColour;
    RecordSize byDefault;
};

constexpr FormatName kFormats[] = {
    {".gif", RecordingFormat::Gif, "a GIF", false, kDisplaySize},
    {".mp4", RecordingFormat::Mp4, "an MP4 video", true, {1600, 1200}},
    {".webm", RecordingFormat::WebM, "a WebM video", true, {1600, 1200}},
    {".mkv", RecordingFormat::Mkv, "a Matroska video", false, kDisplaySize},
};

const FormatName& formatName(RecordingFormat format) {
    for (const FormatName& f : kFormats)
        if (f.format == format) return f;
    return kFormats[0];
}

[[noreturn]] void refuse(const std::string& option, const std::string& value, const char* takes) {
    throw UsageError(option + ": '" + value + "' is not " + takes);
}

bool parseNumber(const std::string& text, double& value) {
    return !text.empty() && CLI::detail::lexical_cast(text, value) && std::isfinite(value);
}

bool parseWhole(const std::string& text, double largest, double& value) {
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stod(text);
    return value <= largest;
}

double numberIn(const std::string& option, const std::string& text, double low, double high,
                bool highIncluded, const char* takes) {
    double v = 0;
    if (!parseNumber(text, v) || v < low || v > high || (!highIncluded && v == high))
        refuse(option, text, takes);
    return v;
}

std::vector<double> parseKeyTimes(const std::string& list) {
    std::vector<double> times;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
        double v = 0;
        if (!parseNumber(item, v) || v < 0) refuse("--keys", item, kKeysTakes);
        times.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!std::is_sorted(times.begin(), times.end()))
        throw UsageError("--keys: the times must be given in ascending order");
    return times;
}

void checkNamed(const char* option, const std::optional<std::string>& name) {
    if (name && name->empty()) throw UsageError(std::string(option) + ": a name is needed");
}

// The extension says what a recording is written as; one that promises
// another format is refused rather than given a file it does not hold. A
// name without an extension (a device such as /dev/stdout) is a GIF, as it
// was before there were videos.
Recording recordingOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension.empty()) return {path, RecordingFormat::Gif};
    for (const FormatName& f : kFormats)
        if (extension == f.extension) return {path, f.format};
    throw UsageError("--record: '" + path + "' names a " + extension.substr(1) +
                     " file, but a recording is written only as .gif, .mp4, .webm or .mkv");
}

bool parseSide(const std::string& text, int& side) {
    double value = 0;
    if (!parseWhole(text, kLargestRecordSide, value) || value < 1) return false;
    side = static_cast<int>(value);
    return true;
}

RecordSize parseRecordSize(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    RecordSize size;
    if (x == std::string::npos || !parseSide(text.substr(0, x), size.width) ||
        !parseSide(text.substr(x + 1), size.height))
        refuse("--record-size", text, kRecordSizeTakes);
    return size;
}

// A size that a recording's format cannot store is refused before anything
// is written.
void checkRecordSize(const AppOptions& o, const std::string& text) {
    if (o.recordings.empty() && o.framesDir.empty())
        throw UsageError("--record-size needs --record or --frames");
    const RecordSize size = *o.recordSize;
    if (size.width % 2 == 0 && size.height % 2 == 0) return;
    for (const Recording& r : o.recordings) {
        const FormatName& f = formatName(r.format);
        if (f.halvesColour)
            throw UsageError("--record-size: '" + text + "' has an odd side, but " + f.name + " (" +
                             r.path + ") needs even sides");
    }
}

// What the option named in a refusal takes, as its help says it.
std::string valueOf(const std::string& option) {
    const std::pair<const char*, const char*> values[] = {
        {"--seed", kSeedTakes},
        {"--keys", "times in seconds after the start, comma-separated, ascending"},
        {"--start-time", kStartTimeTakes},
        {"--work-cost", kWorkCostTakes},
        {"--scale", kScaleTakes},
        {"--trace", "a file name, or - for standard output"},
        {"--frames", "a folder name"},
        {"--record", "a file name ending in .gif, .mp4, .webm or .mkv"},
        {"--record-size", kRecordSizeTakes},
        {"--look", kLookTakes},
    };
    for (const auto& [name, takes] : values)
        if (option == name) return takes;
    return "see --help";
}

// The option a CLI11 message is about: its first word, up to a colon.
std::string optionOf(const std::string& message) {
    std::string word = message.substr(0, message.find_first_of(": "));
    return word.empty() ? std::string("an option") : word;
}

// A command-line word that no option took.
[[noreturn]] void refuseExtra(const std::string& word) {
    if (word.size() > 1 && word[0] == '-') throw UsageError("unknown option " + word);
    throw UsageError("unexpected argument '" + word + "': codedemo takes options only");
}

// Raw values, checked one by one after CLI11 has split the line.
struct RawLine {
    std::optional<std::string> seed, startTime, startAt, workCost, scale, trace, frames, recordSize,
        look;
    std::vector<std::string> keyLists, records;
};

void convert(const RawLine& raw, AppOptions& o) {
    if (raw.seed) {
        double seed = 0;
        if (!parseWhole(*raw.seed, kLargestSeed, seed)) refuse("--seed", *raw.seed, kSeedTakes);
        o.seed = seed;
    }
    if (raw.startTime)
        o.startTime = numberIn("--start-time", *raw.startTime, 0, 86400, false, kStartTimeTakes);
    if (raw.startAt)
        o.startAt = numberIn("--start-at", *raw.startAt, 0, 1e9, true,
                             "a number of seconds since the start, 0 or more");
    if (raw.workCost)
        o.workCostMicroseconds =
            numberIn("--work-cost", *raw.workCost, 0, kLargestWorkCost, true, kWorkCostTakes);
    if (raw.scale) {
        double scale = 0;
        if (!parseWhole(*raw.scale, kLargestScale, scale) || scale < 1)
            refuse("--scale", *raw.scale, kScaleTakes);
        o.scale = static_cast<int>(scale);
    }
    if (raw.look) {
        if (*raw.look == "crt")
            o.look = Look::crt;
        else if (*raw.look != "exact")
            refuse("--look", *raw.look, kLookTakes);
    }
    checkNamed("--trace", raw.trace);
    checkNamed("--frames", raw.frames);
    o.tracePath = raw.trace.value_or("");
    o.framesDir = raw.frames.value_or("");
    for (const std::string& path : raw.records) {
        checkNamed("--record", std::optional(path));
        o.recordings.push_back(recordingOf(path));
    }
    if (raw.recordSize) {
        o.recordSize = parseRecordSize(*raw.recordSize);
        checkRecordSize(o, *raw.recordSize);
    }
    if (!raw.keyLists.empty()) {
        std::string joined = raw.keyLists.front();
        for (std::size_t i = 1; i < raw.keyLists.size(); ++i) joined += "," + raw.keyLists[i];
        o.keyTimes = parseKeyTimes(joined);
    }
}

// Options that belong to one of the two ways of running.
void checkMode(const AppOptions& o, const RawLine& raw) {
    const std::pair<const char*, bool> headlessOnly[] = {
        {"--keys", !raw.keyLists.empty()}, {"--start-time", raw.startTime.has_value()}};
    const std::pair<const char*, bool> windowOnly[] = {{"--fullscreen", o.fullscreen},
                                                       {"--scale", raw.scale.has_value()},
                                                       {"--square-pixels", o.squarePixels},
                                                       {"--loop", o.loop}};
    for (const auto& [name, given] : headlessOnly)
        if (given && !o.headless) throw UsageError(std::string(name) + " needs --headless");
    for (const auto& [name, given] : windowOnly)
        if (given && o.headless)
            throw UsageError(std::string(name) + " is for the window; --headless has none");
}

// The look draws every picture line as a scanline and the gap after it;
// a recording with fewer than two rows per line has no room for that, and
// quietly storing it larger or without the look would not be what was
// asked for.
void checkLook(const AppOptions& o) {
    if (o.look != Look::crt) return;
    std::vector<std::pair<std::string, RecordSize>> stored;
    for (const Recording& r : o.recordings)
        stored.push_back({r.path, o.recordSize.value_or(defaultRecordSize(r.format))});
    if (!o.framesDir.empty()) stored.push_back({o.framesDir, o.recordSize.value_or(kDisplaySize)});
    for (const auto& [name, size] : stored)
        if (!crtFits(size.width, size.height))
            throw UsageError("--look crt: '" + name + "' is stored at " +
                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                             ", too small for scanlines (they need at least " +
                             std::to_string(kCrtLeastHeight) +
                             " rows); give a larger --record-size, such as 1600x1200");
}

}  // namespace

RecordSize defaultRecordSize(RecordingFormat format) {
    return formatName(format).byDefault;
}

ParseOutcome parseCommandLine(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    AppOptions& o = outcome.options;
    RawLine raw;
    CLI::App app{"codedemo", "codedemo"};
    app.allow_extras();
    app.add_flag("--headless", o.headless);
    app.add_flag("--fullscreen", o.fullscreen);
    app.add_flag("--square-pixels", o.squarePixels);
    app.add_flag("--loop", o.loop);
    bool version = false;
    app.add_flag("--version", version);
    const std::pair<const char*, std::optional<std::string>*> valued[] = {
        {"--seed", &raw.seed},        {"--start-time", &raw.startTime},
        {"--start-at", &raw.startAt}, {"--work-cost", &raw.workCost},
        {"--scale", &raw.scale},      {"--trace", &raw.trace},
        {"--frames", &raw.frames},    {"--record-size", &raw.recordSize},
        {"--look", &raw.look},
    };
    for (const auto& [name, target] : valued)
        app.add_option(name, *target)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.add_option("--keys", raw.keyLists);  // may be given more than once
    app.add_option("--record", raw.records)->allow_extra_args(false);  // once per file

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        outcome.printAndExit = kHelp;
        return outcome;
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string message = e.what();
        const std::string option = optionOf(message);
        if (message.find("received") != std::string::npos)
            throw UsageError(option + " is given more than once");
        throw UsageError(option + " needs a value: " + valueOf(option));
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    if (!app.remaining().empty()) refuseExtra(app.remaining().front());
    if (version) {
        outcome.printAndExit = std::string("codedemo ") + CODEDEMO_VERSION + "\n";
        return outcome;
    }
    convert(raw, o);
    checkMode(o, raw);
    checkLook(o);
    return outcome;
}

std::string refusalLine(const UsageError& error) {
    return std::string("codedemo: ") + error.what() + " (see --help)";
}

}  // namespace codedemo
