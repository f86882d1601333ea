// The command line: good lines parse, every bad one is refused with one line.
#include "app/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace codedemo {
namespace {

TEST(CommandLine, DefaultsPlayInAWindow) {
    ParseOutcome out = parseCommandLine({});
    EXPECT_FALSE(out.printAndExit);
    EXPECT_FALSE(out.options.headless);
    // The start time counts seconds from midnight: 12 * 3600 = 43200 is noon.
    EXPECT_EQ(out.options.startTime, 43200.0);
    // The seed is an optional, and this asks whether one was given, not whether it is zero: --seed
    // 0 is a valid choice, as LimitsAreAccepted shows.
    EXPECT_FALSE(out.options.seed);
    EXPECT_EQ(out.options.look, Look::exact);
    EXPECT_FALSE(out.options.loop);
    EXPECT_FALSE(out.options.startAt);
    EXPECT_FALSE(out.options.recordRate);
}

TEST(CommandLine, LookIsChosenByName) {
    EXPECT_EQ(parseCommandLine({"--look", "crt"}).options.look, Look::crt);
    // The exact look needs no --record-size here. The same line with crt is among the refused ones
    // below, because a recording at 320x200 has one row per picture line.
    EXPECT_EQ(parseCommandLine({"--headless", "--look", "exact", "--record", "a.gif"}).options.look,
              Look::exact);
    // Recordings with room for a scanline and its gap per picture line.
    EXPECT_EQ(parseCommandLine({"--headless", "--look", "crt", "--record", "a.mp4"}).options.look,
              Look::crt);
    // The smallest height that the crt look takes for a 200-line picture: 400 / 200 gives two rows
    // per line. With 398 rows the line is refused below. The one size serves the GIF and the
    // frames alike.
    EXPECT_EQ(parseCommandLine({"--look", "crt", "--record", "a.gif", "--frames", "f",
                                "--record-size", "320x400"})
                  .options.look,
              Look::crt);
}

TEST(CommandLine, ViewAndSpeedAreChosen) {
    EXPECT_EQ(parseCommandLine({}).options.view, View::picture);
    EXPECT_EQ(parseCommandLine({}).options.speed, 1.0);
    EXPECT_EQ(parseCommandLine({"--view", "pages"}).options.view, View::pages);
    EXPECT_EQ(parseCommandLine({"--headless", "--view=pages", "--frames", "f"}).options.view,
              View::pages);
    EXPECT_EQ(parseCommandLine({"--view", "picture", "--look", "crt"}).options.view, View::picture);
    // The window's look stays for F9's plain picture.
    EXPECT_EQ(parseCommandLine({"--view", "pages", "--look", "crt"}).options.look, Look::crt);
    for (const char* speed : {"0.1", "0.25", "1", "4"})
        EXPECT_EQ(parseCommandLine({"--speed", speed}).options.speed, std::stod(speed)) << speed;
}

TEST(CommandLine, HeadlessOptionsParse) {
    // 86399 is the last whole second of the day; 86400 is refused below. The "-" after --trace is
    // a value, standard output, and not a stray argument.
    ParseOutcome out = parseCommandLine({"--headless", "--seed", "7", "--keys", "1.5,2,30",
                                         "--start-time", "86399", "--work-cost", "20", "--trace",
                                         "-", "--frames", "out", "--record", "a.gif"});
    const AppOptions& o = out.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.seed, 7.0);
    EXPECT_EQ(o.keyTimes, (std::vector<double>{1.5, 2, 30}));
    EXPECT_EQ(o.startTime, 86399.0);
    EXPECT_EQ(o.workCostMicroseconds, 20.0);
    EXPECT_EQ(o.tracePath, "-");
    EXPECT_EQ(o.framesDir, "out");
    // An ASSERT, since the next lines index the first recording and would read past the end of an
    // empty list.
    ASSERT_EQ(o.recordings.size(), 1u);
    EXPECT_EQ(o.recordings[0].path, "a.gif");
    EXPECT_EQ(o.recordings[0].format, RecordingFormat::Gif);
    // With no --record-size on the line the parser leaves the size unset instead of filling in a
    // format's default.
    EXPECT_FALSE(o.recordSize);
}

// Either spelling of a value; a value is the next word even when it looks
// like an option, as getopt takes it.
TEST(CommandLine, ValuesInOneWordOrTwo) {
    const AppOptions o = parseCommandLine({"--headless", "--seed=7", "--keys", "1", "--keys=2,3",
                                           "--trace", "--frames", "--start-time=+5"})
                             .options;
    EXPECT_EQ(o.seed, 7.0);
    EXPECT_EQ(o.keyTimes, (std::vector<double>{1, 2, 3}));  // each --keys adds its times
    EXPECT_EQ(o.tracePath, "--frames");
    // A leading plus is accepted in a plain number, though --record-size refuses one in "+2x2".
    EXPECT_EQ(o.startTime, 5.0);
}

TEST(CommandLine, StartRateAndLoop) {
    // A window run may record as well, so --headless is absent here. The GIF beside the MP4 does
    // not spoil --record-rate: one video on the line is enough, while a GIF with frames alone is
    // refused below. 24 is the lowest rate taken and 70, in the second line, the highest.
    AppOptions o = parseCommandLine({"--start-at", "12.5", "--loop", "--record", "a.mp4",
                                     "--record", "b.gif", "--record-rate", "24"})
                       .options;
    EXPECT_EQ(o.startAt, 12.5);
    EXPECT_TRUE(o.loop);
    EXPECT_EQ(o.recordRate, 24);
    o = parseCommandLine({"--headless", "--start-at", "0", "--record", "a.mkv", "--record-rate=70"})
            .options;
    EXPECT_EQ(o.startAt, 0.0);
    EXPECT_EQ(o.recordRate, 70);
    // The second parse replaced the options as a whole, so --loop from the first line must not
    // linger.
    EXPECT_FALSE(o.loop);
}

// One recording per --record, its format by the extension in any case; one
// size for them all.
TEST(CommandLine, RecordingsTakeTheirFormatFromTheName) {
    const AppOptions o = parseCommandLine({"--record", "a.GIF", "--record", "b.mp4", "--record",
                                           "dir.x/c.WebM", "--record", "d.mkv", "--record",
                                           "/dev/stdout", "--record-size", "640x480"})
                             .options;
    // Two names need care: "dir.x/c.WebM" has a dot in its directory, which must not be taken for
    // the start of the extension, and "/dev/stdout" has no extension at all and falls back to GIF.
    const std::pair<const char*, RecordingFormat> want[] = {
        {"a.GIF", RecordingFormat::Gif},         {"b.mp4", RecordingFormat::Mp4},
        {"dir.x/c.WebM", RecordingFormat::WebM}, {"d.mkv", RecordingFormat::Mkv},
        {"/dev/stdout", RecordingFormat::Gif},
    };
    // Stops the test on a wrong count, before the loop uses the same index on both lists.
    ASSERT_EQ(o.recordings.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(o.recordings[i].path, want[i].first);
        EXPECT_EQ(o.recordings[i].format, want[i].second) << want[i].first;
    }
    // Both sides are even because the list holds an MP4 and a WebM, which refuse odd ones; the
    // single size has to suit each recording on the line.
    EXPECT_EQ(o.recordSize, (RecordSize{640, 480}));
    // Odd sides suit the formats that keep every pixel's colour, and the
    // frames; the sizes' ends are taken.
    EXPECT_EQ(parseCommandLine({"--frames", "f", "--record", "a.mkv", "--record-size", "1x4096"})
                  .options.recordSize,
              (RecordSize{1, 4096}));
    // The separator may be a capital X, and a GIF takes odd sides.
    EXPECT_EQ(
        parseCommandLine({"--record", "a.gif", "--record-size", "333X201"}).options.recordSize,
        (RecordSize{333, 201}));
    // Exactly the largest Matroska picture: 2880 * 3840 = 11059200 pixels. One column more,
    // 2881x3840, is refused below. The limit is on the pixel count, so it holds upright as well as
    // for 3840x2880.
    EXPECT_EQ(
        parseCommandLine({"--record", "a.mkv", "--record-size", "2880x3840"}).options.recordSize,
        (RecordSize{2880, 3840}));
    // 4096 * 4096 = 16777216 pixels is over the Matroska limit but accepted for WebM, where the
    // range of each side is what counts.
    EXPECT_EQ(
        parseCommandLine({"--record", "a.webm", "--record-size", "4096x4096"}).options.recordSize,
        (RecordSize{4096, 4096}));
}

// The ends of each range are taken; a name without an extension (a device)
// may carry the GIF.
TEST(CommandLine, LimitsAreAccepted) {
    // The seed's upper end is 2^32 - 1, which a double holds exactly; 4294967296 is refused below.
    // A work cost of 1000000 microseconds makes one second.
    AppOptions o = parseCommandLine({"--headless", "--seed", "4294967295", "--work-cost", "1000000",
                                     "--start-time", "0", "--record", "/dev/stdout"})
                       .options;
    EXPECT_EQ(*o.seed, 4294967295.0);
    EXPECT_EQ(o.workCostMicroseconds, 1e6);
    EXPECT_EQ(o.startTime, 0.0);
    // Without --headless, so that --scale is allowed; the seed and the work cost are taken in a
    // window run too.
    o = parseCommandLine({"--scale", "64", "--work-cost", "20", "--seed", "0", "--record", "A.GIF"})
            .options;
    EXPECT_EQ(o.scale, 64);
    EXPECT_EQ(o.workCostMicroseconds, 20.0);
    EXPECT_EQ(*o.seed, 0.0);
}

// The help's words with every run of blanks and line breaks made one blank.
std::string flowing(const std::string& text) {
    // Reading with >> skips white space of any length, so a sentence that the help wraps over two
    // lines compares equal to the unbroken one in the option table. Blank text gives an empty
    // string.
    std::istringstream in(text);
    std::string word, out;
    while (in >> word) out += (out.empty() ? "" : " ") + word;
    return out;
}

TEST(CommandLine, HelpAndVersionPrintAndExit) {
    const std::string help = *parseCommandLine({"--help"}).printAndExit;
    const std::string words = flowing(help);
    // Every option, with its value and its words from the table (the
    // format table's facts filled in), on lines a terminal shows whole.
    for (const OptionRow& row : optionTable()) {
        std::string lead(row.name);
        // The measuring scripts' option is kept out of the help.
        if (row.kind == OptionRow::Kind::encoderSettings) {
            EXPECT_EQ(help.find(lead), std::string::npos) << lead;
            continue;
        }
        if (!row.value.empty()) lead += " " + std::string(row.value);
        EXPECT_NE(help.find("  " + lead + "  "), std::string::npos) << lead;
        const std::string said = flowing(filledIn(row, row.help));
        EXPECT_EQ(said.find('{'), std::string::npos) << said;
        EXPECT_NE(words.find(said), std::string::npos) << said;
        EXPECT_EQ(filledIn(row, row.takes).find('{'), std::string::npos) << row.takes;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* fact :
         {"0 to 4294967295", "0 <= S < 86400", "0 to 1000000", "1 to 64", "1 to 4096", "24 to 70",
          ".gif an animated GIF", ".mkv a lossless", "even for .mp4 and .webm",
          "1600x1200 for .mp4 and .webm", "60 for .mp4 and .webm, 70 for .mkv",
          "[--record FILE]...", "Pause", "F11", "F12"})
        EXPECT_NE(words.find(fact), std::string::npos) << fact;
    // The window's line has no headless options, and the headless one no
    // window settings.
    const std::string window = flowing(help.substr(0, help.find("codedemo --headless")));
    const std::string headless =
        flowing(help.substr(help.find("codedemo --headless"), help.find("--help |")));
    EXPECT_EQ(window.find("--keys"), std::string::npos);
    EXPECT_NE(window.find("[--loop]"), std::string::npos);
    EXPECT_EQ(headless.find("--loop"), std::string::npos);
    EXPECT_NE(headless.find("[--start-at T]"), std::string::npos);
    EXPECT_NE(parseCommandLine({"--version"}).printAndExit->find("codedemo"), std::string::npos);
}

// --help answers any line, even a bad one; --version any line that splits.
TEST(CommandLine, HelpComesFirstThenFaultsThenVersion) {
    // Each line holds something that would otherwise decide the outcome: an unknown option, a
    // repeated --seed, or --version. The help must win over it, whether it comes as --help or -h.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--bogus", "--help"}, {"--seed", "1", "--seed", "2", "-h"}, {"--version", "--help"}})
        EXPECT_NE(parseCommandLine(args).printAndExit->find("Usage:"), std::string::npos);
    // An unknown option keeps the line from being split, so it is refused before --version is
    // answered. A bad value, as in the next check, does not: --seed abc still splits into an
    // option and its word, and the version is printed.
    EXPECT_THROW(parseCommandLine({"--version", "--bogus"}), UsageError);
    EXPECT_NE(parseCommandLine({"--version", "--seed", "abc"}).printAndExit->find("codedemo "),
              std::string::npos);
}

TEST(CommandLine, BadLinesAreRefusedWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--headless", "--seed"}, "--seed"},
        {{"--headless", "--seed", "abc"}, "abc"},
        {{"--headless", "--seed", "-3"}, "-3"},
        {{"--headless", "--seed", "nan"}, "nan"},
        {{"--headless", "--keys", "3,1"}, "ascending"},
        {{"--headless", "--keys", "-1"}, "-1"},
        {{"--headless", "--keys", "1,x"}, "x"},
        {{"--headless", "--start-time", "86400"}, "86400"},
        {{"--headless", "--start-time", "-1"}, "-1"},
        {{"--headless", "--work-cost", "-5"}, "-5"},
        {{"--headless", "--work-cost", "inf"}, "inf"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "two"}, "two"},
        {{"--headless", "--fullscreen"}, "--fullscreen"},
        {{"--headless", "--scale", "2"}, "--scale"},
        {{"--headless", "--square-pixels"}, "--square-pixels"},
        {{"--keys", "1"}, "--headless"},
        {{"--start-time", "5"}, "--headless"},
        {{"--headless", "--seed", "4294967296"}, "0 to 4294967295"},
        {{"--headless", "--work-cost", "1000000.5"}, "0 to 1000000"},
        {{"--scale", "x"}, "1 to 64"},
        {{"--scale"}, "1 to 64"},  // a missing value: what it takes
        {{"--headless", "--work-cost"}, "0 to 1000000"},
        {{"--record", "x.png"}, ".gif, .mp4, .webm or .mkv"},
        {{"--record", "x.mp4.avi"}, "avi"},
        {{"--record", "a.gif", "stray"}, "stray"},
        {{"--record", "a.mp4", "--record-size", "1601x1200"}, "a.mp4"},
        {{"--record", "a.gif", "--record", "b.webm", "--record-size", "640x481"}, "even"},
        // FFV1's memory grows with the picture, and its largest is named.
        {{"--record", "a.mp4", "--record", "b.mkv", "--record-size", "4096x4096"},
         "too large for a Matroska video (b.mkv): at most 11059200 pixels, such as 3840x2880"},
        {{"--frames", "f", "--record", "b.mkv", "--record-size", "2881x3840"}, "b.mkv"},
        {{"--record", "a.gif", "--record-size", "0x200"}, "1 to 4096"},
        {{"--record", "a.gif", "--record-size", "4097x200"}, "1 to 4096"},
        {{"--record", "a.gif", "--record-size", "320"}, "WIDTHxHEIGHT"},
        {{"--record", "a.gif", "--record-size", "320x200x2"}, "320x200x2"},
        {{"--record", "a.gif", "--record-size", "-2x2"}, "-2x2"},
        {{"--record", "a.gif", "--record-size", "+2x2"}, "+2x2"},
        {{"--record", "a.gif", "--record-size"}, "WIDTHxHEIGHT"},
        {{"--record-size", "640x400"}, "needs --record or --frames"},
        {{"--headless", "extra"}, "extra"},
        {{"--look", "CRT"}, "crt or exact"},
        {{"--look"}, "crt or exact"},
        // Fewer than two rows per picture line leave no room for scanlines.
        {{"--headless", "--look", "crt", "--record", "a.gif"}, "--record-size"},
        {{"--look", "crt", "--frames", "out"}, "'out' is stored at 320x200"},
        {{"--look", "crt", "--record", "a.mp4", "--record-size", "1600x398"}, "--look crt"},
        {{"--look", "crt", "--record", "a.mp4", "--record", "b.mkv"}, "b.mkv"},
        // Headless, the look shows only in recordings, as the size does.
        {{"--headless", "--look", "crt"}, "--look needs --record or --frames"},
        {{"--headless", "--look", "exact", "--trace", "-"}, "--look needs --record or --frames"},
        {{"--record-rate", "30"}, "--record-rate needs a video --record (.mp4, .webm or .mkv)"},
        {{"--checksums"}, "--checksums needs an archive --record (.mkv)"},
        {{"--record", "a.mp4", "--record", "b.webm", "--checksums"}, "needs an archive --record"},
        {{"--record", "a.mkv", "--checksums", "--checksums"}, "--checksums"},
        {{"--record", "a.gif", "--frames", "f", "--record-rate", "30"}, "needs a video"},
        {{"--record", "a.mp4", "--record-rate", "23"}, "'23' is not a whole number"},
        {{"--record", "a.mp4", "--record-rate", "71"}, "24 to 70"},
        {{"--record", "a.mp4", "--record-rate", "60.0"}, "24 to 70"},
        {{"--record", "a.mp4", "--record-rate"}, "--record-rate needs a value"},
        {{"--headless", "--loop"}, "--loop is for the window"},
        {{"--start-at", "-1"}, "'-1' is not a number of seconds since the start"},
        {{"--start-at", "inf"}, "inf"},
        {{"--start-at", "0x10"}, "0x10"},
        {{"--start-at", " 5"}, "' 5'"},
        {{"--start-at="}, "--start-at needs a value"},
        // A flag takes no value, and each option but the lists comes once.
        {{"--headless=yes"}, "--headless takes no value, not 'yes'"},
        {{"--loop="}, "--loop takes no value"},
        {{"--headless", "--headless"}, "--headless is given more than once"},
        {{"--loop", "--seed", "1", "--loop"}, "--loop is given more than once"},
        // "-" is standard output only for the trace.
        {{"--headless", "--record", "-"}, "--record: '-' is standard output only for --trace"},
        {{"--headless", "--frames", "-"}, "--frames: '-' is standard output only for --trace"},
        {{"--record", "x.avi"}, "names an avi file"},
        {{"--record", "x.png"}, "names a png file"},
        // A control character is quoted, so the line stays one line.
        {{"--record", "a\nb.avi"}, "'a'$'\\n''b.avi' names an avi file"},
        {{"--record", "a.\navi"}, "names a ''$'\\n''avi' file"},
        {{"--headless", "--seed", std::string("1\0", 2)}, "'1'$'\\000' is not"},
        {{"--bogus\n"}, "unknown option '--bogus'$'\\n'"},
        {{"--", "--headless"}, "unknown option --"},
        {{"-"}, "unexpected argument '-'"},
        {{"--look", "crt", "--record", "a\tb.gif"}, "--look crt: 'a'$'\\t''b.gif' is stored at"},
        {{"--record", "a\nb.mp4", "--record-size", "3x3"}, "an MP4 video ('a'$'\\n''b.mp4')"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.find('\n'), std::string::npos) << joined << ": " << message;
            EXPECT_EQ(message.find('\0'), std::string::npos) << joined << ": " << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << joined << ": " << message;
        }
    }
}

// What an option with bounds needs beside it to be taken, with one number
// written as its value.
std::vector<std::string> lineWith(const OptionRow& row, const std::string& number) {
    std::vector<std::string> line;
    if (!row.runs.window) line.push_back("--headless");
    if (row.name == "--record-rate") line.insert(line.end(), {"--record", "a.mkv"});
    if (row.name == "--record-size") line.insert(line.end(), {"--record", "a.gif"});
    line.emplace_back(row.name);
    line.push_back(row.name == "--record-size" ? number + "x" + number : number);
    return line;
}

std::string written(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

// Every row's bounds, as its help and refusal state them, hold at both
// ends: each end is taken and the number just past it refused.
TEST(CommandLine, EveryRangeHoldsAtItsEnds) {
    const std::string help = flowing(*parseCommandLine({"--help"}).printAndExit);
    int ranged = 0;
    for (const OptionRow& row : optionTable()) {
        if (!row.bounds) continue;
        ++ranged;
        const Bounds& b = *row.bounds;
        const std::string words = rangeWords(row);
        EXPECT_NE(flowing(filledIn(row, row.help)).find(words), std::string::npos) << row.name;
        EXPECT_NE(help.find(flowing(filledIn(row, row.help))), std::string::npos) << row.name;
        const double step = b.whole ? 1 : 0;
        const auto past = [&](double end, double away) {
            return step ? end + step * away : std::nextafter(end, away * HUGE_VAL);
        };
        std::vector<double> taken = {b.least}, refused = {past(b.least, -1)};
        if (std::isfinite(b.most)) {
            taken.push_back(b.mostTaken ? b.most : past(b.most, -1));
            refused.push_back(b.mostTaken ? past(b.most, 1) : b.most);
        }
        for (const double n : taken)
            EXPECT_NO_THROW(parseCommandLine(lineWith(row, written(n)))) << row.name << " " << n;
        for (const double n : refused) {
            try {
                parseCommandLine(lineWith(row, written(n)));
                ADD_FAILURE() << "accepted: " << row.name << " " << written(n);
            } catch (const UsageError& e) {
                EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_GE(ranged, 8);
}

// The first cells of the Markdown table under `header` in a file of the
// source tree.
std::vector<std::string> firstCells(const char* file, const std::string& header) {
    // The documents are read from the source tree when the test runs, so the tree must still be at
    // the path compiled in.
    std::ifstream text(std::string(CODEDEMO_SOURCE_DIR) + "/" + file);
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void. If the file does not open, the loop reads nothing and the check for an empty result
    // fails too.
    EXPECT_TRUE(text) << file;
    std::vector<std::string> cells;
    bool inside = false;
    for (std::string line; std::getline(text, line);) {
        // The header must match to the letter. It switches collecting on, and the first line that
        // does not begin with a bar switches it off. From a row like "| `--record FILE` | text |"
        // the part before the second bar is kept: "| `--record FILE`". A separator row that begins
        // with a bar is collected as well, but names no option.
        if (line == header)
            inside = true;
        else if (line.rfind("|", 0) != 0)
            inside = false;
        else if (inside)
            cells.push_back(line.substr(0, line.find(" |", 1)));
    }
    EXPECT_FALSE(cells.empty()) << file << ": " << header;
    return cells;
}

// Whether a cell names `name` whole: `--record` is not `--record-size`.
bool named(const std::vector<std::string>& cells, const std::string& name) {
    // Callers pass the name with its opening backquote. After it may come the end of the cell, a
    // blank before a value, an equals sign or the closing backquote. So "`--record" matches
    // "`--record FILE`" but not "`--record-size", where a hyphen follows. The first occurrence in
    // a cell is the one examined.
    return std::any_of(cells.begin(), cells.end(), [&](const std::string& cell) {
        const std::size_t at = cell.find(name);
        return at != std::string::npos &&
               (at + name.size() == cell.size() ||
                std::string(" `=").find(cell[at + name.size()]) != std::string::npos);
    });
}

// The README's Options table has a row for every option and names every
// recording format in the --record row; the page's table every parameter.
TEST(CommandLine, TheDocumentsTablesHaveEveryRow) {
    const std::vector<std::string> options = firstCells("README.md", "| option | meaning |");
    const std::vector<std::string> parameters =
        firstCells("docs/browser.md", "| parameter | like |");
    for (const OptionRow& row : optionTable()) {
        if (row.kind != OptionRow::Kind::setting) continue;
        EXPECT_TRUE(named(options, "`" + std::string(row.name))) << row.name;
        if (!row.pageParameter.empty()) {
            EXPECT_TRUE(named(parameters, "`" + std::string(row.pageParameter)))
                << row.pageParameter;
        }
    }
    std::ifstream readme(CODEDEMO_SOURCE_DIR "/README.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(readme, line);) lines.push_back(line);
    // The README's row of an option: the line whose first cell names it.
    const auto rowOf = [&](const std::string& name) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("| `", 0) == 0 && named({l.substr(0, l.find(" |", 1))}, "`" + name);
        });
        return line == lines.end() ? std::string() : *line;
    };
    // Each row's bounds, and the defaults and the even sides the format
    // table gives, as the help says them (the README's names in backticks).
    for (const OptionRow& row : optionTable()) {
        std::string said = rowOf(std::string(row.name));
        said.erase(std::remove(said.begin(), said.end(), '`'), said.end());
        std::vector<std::string> facts;
        if (row.bounds) facts.push_back(rangeWords(row));
        for (const char* fact : {"{sizes}", "{rates}", "{even}"})
            if (row.help.find(fact) != std::string_view::npos) facts.push_back(filledIn(row, fact));
        for (const std::string& fact : facts)
            EXPECT_NE(said.find(fact), std::string::npos) << row.name << ": " << fact;
    }
    const std::string recordRow = rowOf("--record");
    for (const RecordingFormatRow& f : recordingFormats())
        EXPECT_NE(recordRow.find("`" + std::string(f.extension) + "`"), std::string::npos)
            << f.extension;
}

}  // namespace
}  // namespace codedemo
