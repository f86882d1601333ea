/*
 * Turns a command line into an AppOptions, driven by one table whose rows hold an option's name,
 * bounds and wording, the function that stores its value and the check it makes against the other
 * options. The parser first splits the words into rows and values, keeping the first fault, and
 * answers help, version and encoder settings. It then stores the values in the order given, and
 * checks modes and combinations only once they are all known. The same rows give the help, the
 * usage lines and the refusals, where words in braces are filled in from the row's bounds or the
 * format table. Refusals are thrown as UsageError.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files/shown_name.h"
#include "machine/picture_sampler.h"
#include "pictures/crt_view.h"

namespace codedemo {

namespace {

using Row = OptionRow;
using Kind = OptionRow::Kind;
using Repeats = OptionRow::Repeats;

// The first flag is the window, the second headless; checkMode and usageLine read them by name.
constexpr RunModes kEither{true, true};
constexpr RunModes kWindow{true, false};
constexpr RunModes kHeadless{false, true};

// The format table's facts as the help and the refusals say them, by the
// names that stand for them in a row's words.
std::string factOf(std::string_view key);

// Twelve times the display and more would only make files too big to use.
constexpr double kLargestRecordSide = 4096;
// The pictures are at least three refreshes apart, so from 24 a second no
// picture is lost; above the display's own refresh frames would only repeat.
constexpr double kLeastRecordRate = 24;
// Slow enough to follow every frame of the swarm, fast enough to skim.
constexpr double kSlowestSpeed = 0.1;
constexpr double kFastestSpeed = 4;

// ---- Values ----------------------------------------------------------------

[[noreturn]] void refuse(const Row& row, const std::string& value, std::string_view takes) {
    // For --scale 99 the message ends "is not a whole number from 1 to 64": the row's words, with
    // {range} filled in from its bounds.
    throw UsageError(std::string(row.name) + ": " + quotedName(value) + " is not " +
                     filledIn(row, takes));
}

// For a value refused as a whole, in the row's own words. takeKeys passes others, because it
// refuses one item of a list.
[[noreturn]] void refuse(const Row& row, const std::string& value) {
    refuse(row, value, row.takes);
}

// Decimal numbers as people write them (1.5, 1e3, +2); strtod alone would
// also take blanks before them and hexadecimal. A whole number is digits
// only.
bool parseNumber(const std::string& text, bool whole, double& value) {
    // A plain comparison, so that the locale has no say in what counts as a digit.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The empty text has to be caught first, since text[0] is read next. The search for x stops
    // 0x10, which strtod would read as 16. Where a whole number is asked for, even +2 and 1e3 are
    // refused.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xX") != std::string::npos ||
        (whole && !std::all_of(text.begin(), text.end(), digit)))
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so 5s is refused because the end is not
    // reached. isfinite turns away inf and nan, which strtod accepts, and 1e999, which overflows
    // to infinity. The value has been written even when the answer is false.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// One number of the row's value, within its bounds.
bool inBounds(const Row& row, const std::string& text, double& value) {
    // The bounds are read without a test, so only rows that have them may come here, directly or
    // through numberOf and wholeOf.
    const Bounds& b = *row.bounds;
    // parseNumber goes first: until it succeeds there is nothing to compare. The least is itself
    // allowed, the most only with mostTaken: --start-time takes 0 and 86399.9 but not 86400.
    return parseNumber(text, b.whole, value) && value >= b.least &&
           (value < b.most || (b.mostTaken && value == b.most));
}

// Returns a number within the row's bounds or throws, so callers store the result without a test
// of their own.
double numberOf(const Row& row, const std::string& text) {
    double value = 0;
    if (!inBounds(row, text, value)) refuse(row, text);
    return value;
}

// The row must ask for a whole number whose most fits an int, or the cast would lose something.
// --scale does, with 1 to 64; --seed goes up to 4294967295 and so stays with numberOf as a double.
int wholeOf(const Row& row, const std::string& text) {
    return static_cast<int>(numberOf(row, text));
}

// Adds to the times already stored, so --keys 1,2 --keys 5 gives 1, 2, 5. This is what the row's
// Repeats::joins stands for.
void takeKeys(const Row& row, const std::string& list, AppOptions& o) {
    std::size_t start = 0;
    for (;;) {
        // Without a further comma the rest of the list is the last item. An empty item, as in 1,,2
        // or after the final comma of 1, comes out as an empty string, which parseNumber refuses.
        const std::size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? comma : comma - start);
        double v = 0;
        // Only the faulty item is quoted: for 1,x,3 the message names x, in words that fit a
        // single time.
        if (!inBounds(row, item, v))
            refuse(row, item, "a number of seconds after the start, {range}");
        o.keyTimes.push_back(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Looks at the times of earlier --keys too, so --keys 5 --keys 3 is refused although both
    // lists are in order. Equal times pass: is_sorted objects only to a drop.
    if (!std::is_sorted(o.keyTimes.begin(), o.keyTimes.end()))
        throw UsageError("--keys: the times must be given in ascending order");
}

// An empty name arrives here only from the two-word form, --trace followed by an empty word; split
// has already refused --trace= by itself.
std::string nameFrom(const Row& row, const std::string& name) {
    if (name.empty()) throw UsageError(std::string(row.name) + ": a name is needed");
    return name;
}

// "-" is standard output for the trace alone; a file or folder of that name
// would be a surprise.
std::string fileNameFrom(const Row& row, const std::string& name) {
    // The name ./- passes this test, being a different string, which is why the message can offer
    // it. The row's value word picks the noun: DIR gives folder, anything else file.
    if (name == "-")
        throw UsageError(std::string(row.name) +
                         ": '-' is standard output only for --trace (./- names a " +
                         (row.value == "DIR" ? "folder" : "file") + " called -)");
    return nameFrom(row, name);
}

std::string withArticle(const std::string& word) {
    // Goes by the first letter alone: avi gives "an avi", txt "a txt". The test for an empty word
    // keeps word[0] from being looked up when there is no letter; such a word gets "a".
    const bool vowel =
        !word.empty() && std::string_view("aeiouAEIOU").find(word[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + word;
}

// The extension says what a recording is written as; one that promises
// another format is refused rather than given a file it does not hold. A
// name without an extension (a device such as /dev/stdout) is a GIF, as it
// was before there were videos.
void takeRecording(const Row& row, const std::string& value, AppOptions& o) {
    // Has to come before the extension is looked at: neither "-" nor an empty name has one, so
    // both would otherwise be taken for GIFs.
    const std::string path = fileNameFrom(row, value);
    // The extension keeps its point and is only the last one: a.b.gif gives .gif. A name that is
    // nothing but a point and letters, such as .mp4, has no extension by the standard library's
    // rules and takes the GIF branch.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) {
        o.recordings.push_back({path, RecordingFormat::Gif});
        return;
    }
    // The lookup gives null for an extension the format table does not have. In the message,
    // substr(1) cuts off the point; the extension is not empty here, so there is always one to
    // cut.
    const RecordingFormatRow* format = formatOfExtension(extension);
    if (format == nullptr)
        throw UsageError("--record: " + quotedName(path) + " names " +
                         withArticle(shownName(extension.substr(1))) +
                         " file, but a recording is written only as " + factOf("extensions"));
    // Appended, not assigned: --record may be repeated, and the recordings keep the order of the
    // command line.
    o.recordings.push_back({path, format->format});
}

void takeRecordSize(const Row& row, const std::string& text, AppOptions& o) {
    // Splits at the first x of either case: 1600x1200 gives 1600 and 1200. A second x stays in the
    // height, so 1x2x3 is refused because 2x3 is no number.
    const std::size_t x = text.find_first_of("xX");
    double width = 0, height = 0;
    // The test for a missing x must come before the two substr calls, which count from it. Both
    // sides share the row's bounds, and a fault in either refuses the whole text.
    if (x == std::string::npos || !inBounds(row, text.substr(0, x), width) ||
        !inBounds(row, text.substr(x + 1), height))
        refuse(row, text);
    // Both casts are exact, as the bounds admit only whole numbers from 1 to 4096.
    o.recordSize = RecordSize{static_cast<int>(width), static_cast<int>(height)};
}

// The names must match exactly, in lower case. The row does not allow repeats, so there is no
// earlier choice to override.
void takeLook(const Row& row, const std::string& value, AppOptions& o) {
    if (value == "crt")
        o.look = Look::crt;
    else if (value == "exact")
        o.look = Look::exact;
    else
        refuse(row, value);
}

void takeView(const Row& row, const std::string& value, AppOptions& o) {
    if (value == "pages")
        o.view = View::pages;
    else if (value == "picture")
        o.view = View::picture;
    else
        refuse(row, value);
}

// ---- What options ask of each other --------------------------------------------

bool recordsAnything(const AppOptions& o) {
    // The frames folder counts as much as a recording, since size, look and view shape its images
    // too. A trace does not: it holds events, not pictures.
    return !o.recordings.empty() || !o.framesDir.empty();
}

std::string mostPixels(RecordSize largest) {
    // The product is taken as long long so that two large int sides cannot overflow. 1600x1200
    // gives "at most 1920000 pixels, such as 1600x1200".
    return "at most " + std::to_string(static_cast<long long>(largest.width) * largest.height) +
           " pixels, such as " + std::to_string(largest.width) + "x" +
           std::to_string(largest.height);
}

// A size that a recording's format cannot store is refused before anything
// is written.
void checkRecordSize(const AppOptions& o) {
    if (!recordsAnything(o)) throw UsageError("--record-size needs --record or --frames");
    // Set for certain: the check runs only for an option that was given, after its value has been
    // stored.
    const RecordSize size = *o.recordSize;
    const auto pixels = [](RecordSize s) { return static_cast<long long>(s.width) * s.height; };
    // Goes through all the recordings, since one size serves them all and must suit the strictest.
    // The frames folder has no row in the format table and so no limit here beyond the option's
    // range.
    for (const Recording& r : o.recordings) {
        const RecordingFormatRow& f = formatRow(r.format);
        // The limit is on the area, not on each side: if the largest were 1920x1080, 1080x1920
        // would pass and 1920x1081 would not.
        if (f.largestSize && pixels(size) > pixels(*f.largestSize))
            throw UsageError("--record-size: '" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + "' is too large for " +
                             std::string(f.name) + " (" + shownName(r.path) +
                             "): " + mostPixels(*f.largestSize));
        // Two even sides suit any format, so only an odd one needs the question below. It must be
        // continue, not return: a later recording may have a smaller largest size.
        if (size.width % 2 == 0 && size.height % 2 == 0) continue;
        if (f.evenSides)
            throw UsageError("--record-size: '" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + "' has an odd side, but " +
                             std::string(f.name) + " (" + shownName(r.path) + ") needs even sides");
    }
}

bool isVideo(const RecordingFormatRow& f) {
    // Having a codec is what makes a format a video; makeRecorder goes by the same field when it
    // picks the kind of recorder.
    return f.codec.has_value();
}

void checkRecordRate(const AppOptions& o) {
    // One video among the recordings is enough. A GIF beside it is made without the rate.
    const bool video = std::any_of(o.recordings.begin(), o.recordings.end(),
                                   [](const Recording& r) { return isVideo(formatRow(r.format)); });
    if (!video) throw UsageError("--record-rate needs a video --record (" + factOf("videos") + ")");
}

// Checksums are for an archive: nothing else would have them.
void checkChecksums(const AppOptions& o) {
    // Here too one is enough: makeRecorder turns checksums on for the archives alone and leaves
    // the other videos without.
    if (std::none_of(o.recordings.begin(), o.recordings.end(),
                     [](const Recording& r) { return formatRow(r.format).archive; }))
        throw UsageError("--checksums needs an archive --record (" + factOf("archives") + ")");
}

// The look draws every picture line as a scanline and the gap after it;
// a recording with fewer than two rows per line has no room for that, and
// quietly storing it larger or without the look would not be what was
// asked for. Headless, the look has nothing to show but the recordings.
void checkLook(const AppOptions& o) {
    // Stands before the look itself is examined, so even --look exact is refused when a headless
    // run records nothing.
    if (o.headless && !recordsAnything(o))
        throw UsageError("--look needs --record or --frames in a --headless run");
    // The exact look needs no room for scanlines, so any size will do.
    if (o.look != Look::crt) return;
    // Each image store with the size it will really have, collected first so that one loop can
    // test recordings and frames alike.
    std::vector<std::pair<std::string, RecordSize>> stored;
    for (const Recording& r : o.recordings) {
        const RecordingFormatRow& f = formatRow(r.format);
        // The size asked for, else the format's default: the same choice as recordingView makes,
        // and the two have to agree. Formats without crtNeedsRows are not held to the limit.
        if (f.crtNeedsRows) stored.push_back({r.path, o.recordSize.value_or(f.defaultSize)});
    }
    // Frames have no format row, so they fall back on the display's own size and are always
    // tested.
    if (!o.framesDir.empty()) stored.push_back({o.framesDir, o.recordSize.value_or(kDisplaySize)});
    for (const auto& [name, size] : stored)
        if (!crtFits(size.width, size.height))
            throw UsageError("--look crt: " + quotedName(name) + " is stored at " +
                             std::to_string(size.width) + "x" + std::to_string(size.height) +
                             ", too small for scanlines (they need at least " +
                             std::to_string(kCrtLeastHeight) +
                             " rows); give a larger --record-size, such as 1600x1200");
}

// Headless, the making-of view has nothing to show but the recordings; and
// it shows the pages' pixels as they are, so a recording cannot also have
// the period look.
void checkView(const AppOptions& o) {
    // The plain picture asks nothing of the other options, so --view picture passes even in a
    // headless run that records nothing, unlike --look exact.
    if (o.view != View::pages) return;
    if (o.headless && !recordsAnything(o))
        throw UsageError("--view pages needs --record or --frames in a --headless run");
    // Only recordings make the two clash. A window without them may have both, as F9 can bring
    // back the picture that the look is for.
    if (o.look == Look::crt && recordsAnything(o))
        throw UsageError(
            "--view pages records the pages' pixels as they are: --look crt is for the picture");
}

// ---- The table -------------------------------------------------------------------

// The help and the usage lines follow the table's order.
constexpr Row kOptions[] = {
    {.name = "--headless",
     .runs = kHeadless,
     .pageParameter = "headless",
     .pageRuns = kHeadless,
     .help = "no window: a virtual clock that moves only when the demo waits; fast and "
             "deterministic",
     .take = [](const Row&, const std::string&, AppOptions& o) { o.headless = true; }},
    {.name = "--seed",
     .value = "N",
     .bounds = Bounds{.least = 0, .most = 4294967295.0, .whole = true},
     .takes = "a whole number {range}",
     .pageParameter = "seed",
     .pageRuns = kEither,
     .help = "seed the random numbers with N instead of the timer, for a reproducible run; N is "
             "a whole number {range}",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.seed = numberOf(row, v); }},
    {.name = "--keys",
     .value = "T[,T...]",
     .bounds = Bounds{.least = 0},
     .takes = "times in seconds after the start, comma-separated, ascending",
     .runs = kHeadless,
     .pageParameter = "keys",
     .pageRuns = kHeadless,
     .repeats = Repeats::joins,
     .help = "headless: press a key when the clock reaches each time T, in seconds after the "
             "start ({range}, ascending)",
     .take = takeKeys},
    {.name = "--start-time",
     .value = "S",
     .bounds = Bounds{.least = 0, .most = 86400, .mostTaken = false},
     .takes = "a time of day in seconds since midnight, {range}",
     .runs = kHeadless,
     .pageParameter = "start-time",
     .pageRuns = kHeadless,
     .help = "headless: the time of day at the start, in seconds since midnight, {range} "
             "(default 43200, noon)",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.startTime = numberOf(row, v); }},
    {.name = "--start-at",
     .value = "T",
     .bounds = Bounds{.least = 0},
     .takes = "a number of seconds since the start, {range}",
     .pageParameter = "#t",
     .pageRuns = kEither,
     .help = "start T seconds into the run ({range}): the run up to T is played at once on the "
             "virtual clock, then goes on as usual",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.startAt = numberOf(row, v); }},
    {.name = "--work-cost",
     .value = "US",
     .bounds = Bounds{.least = 0, .most = 1e6},
     .takes = "a number of microseconds {range}",
     .pageParameter = "work-cost",
     .pageRuns = kHeadless,
     .help = "each drawing, copying, clearing or printing call takes US microseconds more, "
             "{range}, as on a slower machine (default 0); the countup becomes visible",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.workCostMicroseconds = numberOf(row, v); }},
    {.name = "--trace",
     .value = "FILE",
     .takes = "a file name, or - for standard output",
     .help = "write the run's events as JSON lines to FILE ('-' for standard output)",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.tracePath = nameFrom(row, v); }},
    {.name = "--frames",
     .value = "DIR",
     .takes = "a folder name",
     .help = "write every picture as DIR/000001.png, ... and DIR/frames.ffconcat with their "
             "timing",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.framesDir = fileNameFrom(row, v); }},
    {.name = "--record",
     .value = "FILE",
     .takes = "a file name ending in {extensions}",
     .repeats = Repeats::each,
     .help = "record the run with the pictures' own timing, as the name's extension says: "
             "{kinds}; once per file, for several recordings",
     .take = takeRecording},
    {.name = "--record-size",
     .value = "WxH",
     .bounds = Bounds{.least = 1, .most = kLargestRecordSide, .whole = true},
     .takes = "WIDTHxHEIGHT, each side {range}",
     .help = "the size of every recording and frame: each side {range} (even for {even}; "
             "{largest}), scaled by nearest neighbour; default {sizes}",
     .take = takeRecordSize,
     .check = checkRecordSize},
    {.name = "--record-rate",
     .value = "R",
     .bounds = Bounds{.least = kLeastRecordRate, .most = kRefreshHz, .whole = true},
     .takes = "a whole number of frames a second {range}",
     .help = "videos: a constant rate of R frames a second, {range} (the most is the display's "
             "own); default {rates}",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.recordRate = wholeOf(row, v); },
     .check = checkRecordRate},
    {.name = "--checksums",
     .help = "beside each {archives} recording FILE, FILE.framemd5: each frame's MD5 in FFmpeg's "
             "framemd5 format, to verify the file by decoding it again",
     .take = [](const Row&, const std::string&, AppOptions& o) { o.checksums = true; },
     .check = checkChecksums},
    {.name = "--look",
     .value = "crt|exact",
     .takes = "crt or exact",
     .help = "crt: the window and the recordings show scanlines and a slight glow of the lit "
             "pixels, as a monitor of the time did; exact (the default): the pixels as they are",
     .take = takeLook,
     .check = checkLook},
    {.name = "--view",
     .value = "pages|picture",
     .takes = "pages or picture",
     .pageParameter = "view",
     .pageRuns = kWindow,
     .help = "pages: the window and the recordings show how the picture is drawn: the three "
             "pages, the palette and the last frame's drawing calls beside the picture (F9 "
             "switches in the window); picture (the default): the picture alone",
     .take = takeView,
     .check = checkView},
    {.name = "--speed",
     .value = "F",
     .bounds = Bounds{.least = kSlowestSpeed, .most = kFastestSpeed},
     .takes = "a number {range}",
     .runs = kWindow,
     .pageParameter = "speed",
     .pageRuns = kWindow,
     .help = "window: the demo's clock runs at F times real time, F {range} (default 1): the "
             "same pictures in the same order, slower or faster",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.speed = numberOf(row, v); }},
    {.name = "--loop",
     .runs = kWindow,
     .pageParameter = "loop",
     .pageRuns = kWindow,
     .help = "window: play again when the run ends, forever, with a new seed each time unless "
             "--seed is given",
     .take = [](const Row&, const std::string&, AppOptions& o) { o.loop = true; }},
    {.name = "--fullscreen",
     .runs = kWindow,
     .help = "window: start in full screen",
     .take = [](const Row&, const std::string&, AppOptions& o) { o.fullscreen = true; }},
    {.name = "--scale",
     .value = "N",
     .bounds = Bounds{.least = 1, .most = 64, .whole = true},
     .takes = "a whole number {range}",
     .runs = kWindow,
     .help = "window: open at N times 320x240, N {range} (default: about three times, as far as "
             "the desktop allows)",
     .take = [](const Row& row, const std::string& v,
                AppOptions& o) { o.scale = wholeOf(row, v); }},
    {.name = "--square-pixels",
     .runs = kWindow,
     .help = "window: square pixels instead of the 4:3 monitor shape",
     .take = [](const Row&, const std::string&, AppOptions& o) { o.squarePixels = true; }},
    {.name = "--help",
     .repeats = Repeats::joins,
     .help = "print this help and exit",
     .kind = Kind::help},
    {.name = "--version",
     .repeats = Repeats::joins,
     .help = "print the version and exit",
     .kind = Kind::version},
    {.name = "--print-encoder-settings",
     .repeats = Repeats::joins,
     .help = "print each video format's encoder settings as JSON lines and exit",
     .kind = Kind::encoderSettings},
};

const Row* rowNamed(std::string_view name) {
    // Only the full name matches: --see is not taken for --seed. The pointer leads into the
    // constant table, so it stays valid, and two uses of an option can be told by comparing
    // pointers.
    const auto* row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                   [&](const Row& r) { return r.name == name; });
    return row == std::end(kOptions) ? nullptr : row;
}

// ---- The format table's facts, as the help and the refusals say them ----------

// "V for .a and .b, W for .c": the formats grouped by what valueOf gives
// them (empty: left out), in the table's order.
std::string grouped(std::string (*valueOf)(const RecordingFormatRow&)) {
    // A vector searched from the front rather than a map, which would sort the values and lose the
    // table's order.
    std::vector<std::pair<std::string, std::vector<std::string_view>>> groups;
    for (const RecordingFormatRow& f : recordingFormats()) {
        // Values are compared as text, so formats share a group when their facts read the same.
        const std::string value = valueOf(f);
        if (value.empty()) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return g.first == value; });
        if (group == groups.end()) {
            groups.emplace_back(value, std::vector<std::string_view>{});
            // emplace_back may move the groups in memory, which makes the old iterator useless;
            // the new group is the last one.
            group = groups.end() - 1;
        }
        group->second.push_back(f.extension);
    }
    std::string text;
    for (const auto& [value, extensions] : groups)
        text += (text.empty() ? "" : ", ") + value + " for " + listed(extensions, "and");
    return text;
}

// One entry per format, not grouped, since what a file holds is told for each extension by itself.
// It stands for {kinds} in the help of --record.
std::string kinds() {
    std::string text;
    for (const RecordingFormatRow& f : recordingFormats())
        text += std::string(text.empty() ? "" : ", ") + std::string(f.extension) + " " +
                std::string(f.holds);
    return text;
}

// The keys are the words in braces in the table's texts, and "videos", which only checkRecordRate
// asks for. The key "range" is not among them, as it depends on the row: filledIn deals with it.
std::string factOf(std::string_view key) {
    if (key == "kinds") return kinds();
    if (key == "extensions") return extensionsOf([](const RecordingFormatRow&) { return true; });
    if (key == "videos") return extensionsOf(isVideo);
    if (key == "archives")
        return extensionsOf([](const RecordingFormatRow& f) { return f.archive; });
    // Joined with "and" because the help puts it in a sentence about all of them, "even for ...".
    if (key == "even")
        return extensionsOf([](const RecordingFormatRow& f) { return f.evenSides; }, "and");
    if (key == "largest")
        return grouped([](const RecordingFormatRow& f) {
            // An empty string makes grouped leave the format out, so one without a largest size is
            // not mentioned. The default rates below work the same way.
            return f.largestSize ? mostPixels(*f.largestSize) : std::string();
        });
    if (key == "sizes")
        return grouped([](const RecordingFormatRow& f) {
            return std::to_string(f.defaultSize.width) + "x" + std::to_string(f.defaultSize.height);
        });
    if (key == "rates")
        return grouped([](const RecordingFormatRow& f) {
            return f.defaultRate ? std::to_string(*f.defaultRate) : std::string();
        });
    // An unknown key comes back in its braces, so a misspelt one shows up in the help instead of
    // vanishing.
    return "{" + std::string(key) + "}";
}

// ---- The help --------------------------------------------------------------------

constexpr std::size_t kHelpWidth = 80;

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        // After the last word find gives npos, which min turns into the text's size; start then
        // passes the end and the loop stops. Two blanks in a row give an empty word, which keeps
        // both blanks once the words are joined again.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Words laid into lines of at most kHelpWidth, the first after `lead`, the
// others indented.
std::string wrapped(std::string lead, const std::vector<std::string>& words, std::size_t indent) {
    std::string out;
    std::string line = std::move(lead);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The 1 is the blank before the word. With 78 columns taken, a one-letter word still fits
        // (78 + 1 + 1 = 80) and a two-letter word starts a new line. The first word stays beside
        // the lead whatever its length, and a word wider than the line is never cut.
        if (i > 0 && line.size() + 1 + words[i].size() > kHelpWidth) {
            out += line + "\n";
            // The indent takes the place of the blank, so no other one is added on this path.
            line.assign(indent, ' ');
        } else if (i > 0) {
            line += ' ';
        }
        line += words[i];
    }
    // The last line is still in hand when the loop ends. Without any words the result is the lead
    // alone, with its newline.
    return out + line + "\n";
}

std::string usageItem(const Row& row) {
    std::string item = "[" + std::string(row.name);
    if (!row.value.empty()) item += " " + std::string(row.value);
    item += "]";
    // Gives "[--record FILE]...". --keys may be repeated as well, but gets no dots here: its value
    // word already shows a list.
    if (row.repeats == Repeats::each) item += "...";
    return item;
}

std::string usageLine(std::string lead, bool headless) {
    std::vector<std::string> items;
    for (const Row& row : kOptions) {
        // An option that runs both ways appears in both usage lines.
        const bool taken = headless ? row.runs.headless : row.runs.window;
        // --headless is already in the lead of its own line. Help and version have a usage line of
        // their own in helpText.
        if (row.kind == Kind::setting && taken && row.name != "--headless")
            items.push_back(usageItem(row));
    }
    // 16 is the length of "Usage: codedemo ", so the window's further lines begin under its first
    // option. The headless line has a longer lead but the same indent.
    return wrapped(std::move(lead), items, 16);
}

// Options, ranges and format facts are read from the tables on each call, so a new row or a
// changed bound needs no edit here. The introduction and the list of keys are fixed text and do.
std::string helpText() {
    std::string text = usageLine("Usage: codedemo ", false) +
                       usageLine("       codedemo --headless ", true) +
                       "       codedemo --help | --version\n"
                       "\n"
                       "A 16-colour demo from the VGA era, played in a window or rendered "
                       "headless to a\n"
                       "trace, PNG frames, an animated GIF or a video.\n"
                       "\n"
                       "Options:\n";
    constexpr std::size_t kColumn = 21;
    for (const Row& row : kOptions) {
        // This option works but is not listed in the help.
        if (row.kind == Kind::encoderSettings) continue;
        std::string lead = "  " + std::string(row.name);
        if (!row.value.empty()) lead += " " + std::string(row.value);
        // Pads to the column but keeps at least two blanks after a long name. "  --seed N" is 10
        // characters and is filled up to 21; "  --view pages|picture" is 22, so its help starts at
        // 24 and only the further lines return to 21.
        lead.resize(std::max(lead.size() + 2, kColumn), ' ');
        // The braces are filled in before the text is cut into words, because a fact may be
        // several words long and has to wrap like the rest.
        text += wrapped(lead, wordsOf(filledIn(row, row.help)), kColumn);
    }
    return text +
           "\n"
           "Keys while the demo plays in a window:\n"
           "  any key            skip ahead: ends the opening (and the program), the show,\n"
           "                     or the swarm\n"
           "  Pause              freeze the picture and the clock until the next key press\n"
           "  F11, Alt+Enter     toggle full screen\n"
           "  F12                save a PNG screenshot of the picture in the current folder\n"
           "  F9                 switch between the picture and how it is drawn (--view)\n"
           "  . and ,            paused in the making-of view: one drawing call on, or back\n"
           "  closing the window ends the program at once\n";
}

// ---- The parser ------------------------------------------------------------------

struct Given {
    // Never null: split adds only words it has found in the table.
    const Row* row;
    // Empty for an option that takes no value, and also when the next word was itself empty.
    std::string value;
};

// The command line split into options and their values; the first fault
// is kept, so that --help still answers a line that has one.
struct Split {
    // In the order of the command line, repeats included; the take functions run in this order.
    std::vector<Given> given;
    // Gathered over the whole line, so these count wherever they stand in it.
    bool help = false, version = false, encoderSettings = false;
    std::optional<UsageError> fault;
};

// Notes the fault without throwing, so that split can read on to a later --help. For --bogus
// --seed the message is about --bogus.
void fault(Split& split, const std::string& message) {
    if (!split.fault) split.fault.emplace(message);
}

std::string unknownWord(const std::string& word) {
    // A lone "-" is too short to be an option and is reported as an unexpected argument; "--"
    // counts as an unknown option.
    if (word.size() > 1 && word[0] == '-') return "unknown option " + shownName(word);
    return "unexpected argument " + quotedName(word) + ": codedemo takes options only";
}

// Each option as one word (--seed=7) or two (--seed 7); a value is the next
// word whatever it looks like, as getopt takes it, so that --keys -1 is
// refused for its value.
Split split(const std::vector<std::string>& args, CommandSource source) {
    Split out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // rfind from position 0 asks only whether the word begins with two dashes. The first =
        // ends the name, so --trace=a=b has the value a=b.
        const std::size_t eq = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        // Without an = the position is npos, and substr takes the whole word as the name.
        const Row* row = rowNamed(std::string_view(word).substr(0, eq));
        // The one short form. It is not in the table, so the help does not list it.
        if (word == "-h") row = rowNamed("--help");
        if (row == nullptr) {
            // Only this word is skipped. In --bogus 5 the 5 is then faulted as well, but the first
            // fault is the one kept.
            fault(out, unknownWord(word));
            continue;
        }
        const std::string name(row->name);
        std::optional<std::string> value;
        // --seed= has an empty value, which is not the same as none: the next word is not taken in
        // its place.
        if (eq != std::string::npos) value = word.substr(eq + 1);
        switch (row->kind) {
            case Kind::help:
                // continue goes on with the for loop, past the code for values. These options
                // never reach the given list, so repeating them is no fault and --help=x counts as
                // --help.
                out.help = true;
                continue;
            case Kind::version:
                out.version = true;
                continue;
            case Kind::encoderSettings:
                out.encoderSettings = true;
                continue;
            case Kind::setting:
                break;
        }
        if (row->value.empty()) {
            // The option is still noted below, which does no harm: unless help is asked for, the
            // fault ends the parse before any value is stored.
            if (value) fault(out, name + " takes no value, not " + quotedName(*value));
        } else if (!value && i + 1 < args.size()) {
            // Moving i on uses the word up, so that the loop does not read it again as an option.
            // An empty word is let through here and refused by the option's take function.
            value = args[++i];
        } else if (!value || value->empty()) {
            // Reached by --seed as the last word and by --seed= anywhere. The message goes on to
            // say what is wanted, here "a whole number from 0 to 4294967295".
            fault(out, name + " needs a value: " + filledIn(*row, row->takes));
            continue;
        }
        // Compares rows, not words, so --seed=1 and --seed 2 are the same option given twice.
        const bool again = std::any_of(out.given.begin(), out.given.end(),
                                       [&](const Given& g) { return g.row == row; });
        // From a page nothing may repeat, not even the options that may on the command line.
        if (again && (row->repeats == Repeats::no || source == CommandSource::page))
            fault(out, name + " is given more than once");
        out.given.push_back({row, value.value_or("")});
    }
    return out;
}

// Options that belong to one of the two ways of running.
void checkMode(const Row& row, const AppOptions& o, CommandSource source) {
    // A page can have narrower rules than the command line: --work-cost is limited to headless
    // runs by pageRuns, while its row sets no such limit for the command line.
    const RunModes runs = source == CommandSource::page ? row.pageRuns : row.runs;
    // Relies on o.headless being final. As the values are stored before this runs, --keys 5
    // --headless is accepted in either order.
    if (o.headless ? runs.headless : runs.window) return;
    if (!o.headless) throw UsageError(std::string(row.name) + " needs --headless");
    throw UsageError(std::string(row.name) + " is for the window; --headless has none");
}

}  // namespace

std::span<const OptionRow> optionTable() {
    // The span refers to the constant table itself, without a copy, so it stays valid as long as
    // the program runs.
    return kOptions;
}

std::string rangeWords(const OptionRow& row) {
    // The row must have bounds; filledIn tests for them before it calls this.
    const Bounds& b = *row.bounds;
    // Whole bounds without a point or an exponent; others as printf's %g.
    const auto number = [](double v) {
        // Room enough for bounds of zero and up: below 1e15 there are at most 15 digits, and %g is
        // shorter still.
        char text[32];
        // %g keeps six digits and would turn 4294967295 into 4.29497e+09, while %.0f would turn
        // 0.1 into 0. So whole numbers take the first and fractions the second.
        std::snprintf(text, sizeof text, v == std::floor(v) && v < 1e15 ? "%.0f" : "%g", v);
        return std::string(text);
    };
    // Has to come first, as an infinite most has no number to show in the forms below.
    if (std::isinf(b.most)) return number(b.least) + " or more";
    // A most that is not itself allowed needs the signs: --start-time gives "0 <= S < 86400",
    // where --scale gives "from 1 to 64".
    if (!b.mostTaken)
        return number(b.least) + " <= " + std::string(row.value) + " < " + number(b.most);
    return "from " + number(b.least) + " to " + number(b.most);
}

std::string filledIn(const OptionRow& row, std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        // If no opening brace is left, the search starts at npos and finds nothing either. An
        // opening brace without a closing one leaves the rest of the text as it stands.
        const std::size_t close = text.find('}', open);
        if (open == std::string_view::npos || close == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::string_view key = text.substr(open + 1, close - open - 1);
        // A row without bounds gets "{range}" back unchanged from factOf.
        out += key == "range" && row.bounds ? rangeWords(row) : factOf(key);
        // Goes on after the closing brace of the original text, so what was filled in is not
        // searched for braces again.
        at = close + 1;
    }
    return out;
}

ParseOutcome parseCommandLine(const std::vector<std::string>& args, CommandSource source) {
    ParseOutcome outcome;
    const Split line = split(args, source);
    // Help is answered before the fault is looked at, so --bogus --help prints the help.
    if (line.help) {
        outcome.printAndExit = helpText();
        return outcome;
    }
    // Version and encoder settings come after this, so --version --bogus is refused. Modes and
    // combinations are not checked for them, only the form of the line.
    if (line.fault) throw *line.fault;
    if (line.version) {
        outcome.printAndExit = std::string("codedemo ") + CODEDEMO_VERSION + "\n";
        return outcome;
    }
    if (line.encoderSettings) {
        outcome.printEncoderSettings = true;
        return outcome;
    }
    AppOptions& o = outcome.options;
    // Rows without a take function are of the kinds that split never adds, so the call needs no
    // test. A bad value is refused here, before any question of mode: --headless --scale x is
    // about the x.
    for (const Given& g : line.given) g.row->take(*g.row, g.value, o);
    // Each option once, in the order of its first use, so that a repeated --keys is checked once.
    std::vector<const Row*> rows;
    for (const Given& g : line.given)
        if (std::find(rows.begin(), rows.end(), g.row) == rows.end()) rows.push_back(g.row);
    // Modes go before combinations, so an option that does not belong to this kind of run is
    // refused as such and not for what it lacks.
    for (const Row* row : rows) checkMode(*row, o, source);
    // The checks read the finished options, so --record-size may stand before the --record it
    // needs.
    for (const Row* row : rows)
        if (row->check != nullptr) row->check(o);
    return outcome;
}

// The wording shared by refused command lines, without a newline: runApp adds it.
std::string refusalLine(const UsageError& error) {
    return std::string("codedemo: ") + error.what() + " (see --help)";
}

}  // namespace codedemo
