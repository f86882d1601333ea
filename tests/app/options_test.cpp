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
    EXPECT_EQ(o.recordPath, "a.gif");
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
    for (const char* word : {"--headless", "--seed", "--keys", "--start-time", "--work-cost",
                             "--trace", "--frames", "--record", "--fullscreen", "--scale",
                             "--square-pixels", "--look", "--version", "Pause", "F11", "F12"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    // Each range as it is enforced, and nothing of the parser's own.
    for (const char* range : {"0 to 4294967295", "0 <= S < 86400", "0 to 1000000", "1 to 64"})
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
        {{"--record", "x.png"}, "GIF"},
        {{"--headless", "extra"}, "extra"},
        {{"--look", "CRT"}, "crt or exact"},
        {{"--look"}, "crt or exact"},
        // A 320x200 recording has no room for scanlines.
        {{"--headless", "--look", "crt", "--record", "a.gif"}, "--record-size"},
        {{"--look", "crt", "--frames", "out"}, "--look crt"},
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
