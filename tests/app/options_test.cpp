// The command line: good lines parse, every bad one is refused with one line.
#include "app/options.h"

#include <gtest/gtest.h>

namespace codedemo {
namespace {

TEST(CommandLine, DefaultsPlayInAWindow) {
    ParseOutcome out = parseCommandLine({});
    EXPECT_FALSE(out.printAndExit);
    EXPECT_FALSE(out.options.headless);
    EXPECT_EQ(out.options.startTime, 43200.0);
    EXPECT_FALSE(out.options.seed);
    EXPECT_EQ(out.options.look, Look::exact);
}

TEST(CommandLine, LookIsChosenByName) {
    EXPECT_EQ(parseCommandLine({"--look", "crt"}).options.look, Look::crt);
    EXPECT_EQ(parseCommandLine({"--headless", "--look", "exact", "--record", "a.gif"}).options.look,
              Look::exact);
    // Recordings with room for a scanline and its gap per picture line.
    EXPECT_EQ(parseCommandLine({"--headless", "--look", "crt", "--record", "a.mp4"}).options.look,
              Look::crt);
    EXPECT_EQ(parseCommandLine({"--look", "crt", "--record", "a.gif", "--frames", "f",
                                "--record-size", "320x400"})
                  .options.look,
              Look::crt);
}

TEST(CommandLine, HeadlessOptionsParse) {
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
    ASSERT_EQ(o.recordings.size(), 1u);
    EXPECT_EQ(o.recordings[0].path, "a.gif");
    EXPECT_EQ(o.recordings[0].format, RecordingFormat::Gif);
    EXPECT_FALSE(o.recordSize);
}

// One recording per --record, its format by the extension in any case; one
// size for them all.
TEST(CommandLine, RecordingsTakeTheirFormatFromTheName) {
    const AppOptions o = parseCommandLine({"--record", "a.GIF", "--record", "b.mp4", "--record",
                                           "dir.x/c.WebM", "--record", "d.mkv", "--record",
                                           "/dev/stdout", "--record-size", "640x480"})
                             .options;
    const std::pair<const char*, RecordingFormat> want[] = {
        {"a.GIF", RecordingFormat::Gif},         {"b.mp4", RecordingFormat::Mp4},
        {"dir.x/c.WebM", RecordingFormat::WebM}, {"d.mkv", RecordingFormat::Mkv},
        {"/dev/stdout", RecordingFormat::Gif},
    };
    ASSERT_EQ(o.recordings.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(o.recordings[i].path, want[i].first);
        EXPECT_EQ(o.recordings[i].format, want[i].second) << want[i].first;
    }
    EXPECT_EQ(o.recordSize, (RecordSize{640, 480}));
    // Odd sides suit the formats that keep every pixel's colour, and the
    // frames; the sizes' ends are taken.
    EXPECT_EQ(parseCommandLine({"--frames", "f", "--record", "a.mkv", "--record-size", "1x4096"})
                  .options.recordSize,
              (RecordSize{1, 4096}));
    EXPECT_EQ(
        parseCommandLine({"--record", "a.gif", "--record-size", "333X201"}).options.recordSize,
        (RecordSize{333, 201}));
}

// The ends of each range are taken; a name without an extension (a device)
// may carry the GIF.
TEST(CommandLine, LimitsAreAccepted) {
    AppOptions o = parseCommandLine({"--headless", "--seed", "4294967295", "--work-cost", "1000000",
                                     "--start-time", "0", "--record", "/dev/stdout"})
                       .options;
    EXPECT_EQ(*o.seed, 4294967295.0);
    EXPECT_EQ(o.workCostMicroseconds, 1e6);
    EXPECT_EQ(o.startTime, 0.0);
    o = parseCommandLine({"--scale", "64", "--work-cost", "20", "--seed", "0", "--record", "A.GIF"})
            .options;
    EXPECT_EQ(o.scale, 64);
    EXPECT_EQ(o.workCostMicroseconds, 20.0);
    EXPECT_EQ(*o.seed, 0.0);
}

TEST(CommandLine, HelpAndVersionPrintAndExit) {
    std::string help = *parseCommandLine({"--help"}).printAndExit;
    for (const char* word :
         {"--headless", "--seed",    "--keys",       "--start-time",  "--work-cost",
          "--trace",    "--frames",  "--record",     "--record-size", ".mp4",
          ".webm",      ".mkv",      "--fullscreen", "--scale",       "--square-pixels",
          "--look",     "--version", "Pause",        "F11",           "F12"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    // Each range as it is enforced, and nothing of the parser's own.
    for (const char* range :
         {"0 to 4294967295", "0 <= S < 86400", "0 to 1000000", "1 to 64", "1 to 4096"})
        EXPECT_NE(help.find(range), std::string::npos) << range;
    EXPECT_EQ(help.find("Excludes"), std::string::npos);
    EXPECT_EQ(help.find("Needs"), std::string::npos);
    EXPECT_NE(parseCommandLine({"--version"}).printAndExit->find("codedemo"), std::string::npos);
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
            EXPECT_NE(message.find(c.mentions), std::string::npos) << joined << ": " << message;
        }
    }
}

}  // namespace
}  // namespace codedemo
