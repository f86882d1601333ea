#include "app/query_arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace codedemo {
namespace {

using Args = std::vector<std::string>;

TEST(QueryArguments, ParametersBecomeOptionsWithTheirValuesDecoded) {
    // Empty pieces, as from "&&" or a trailing '&', give no argument, while "?seed=" keeps its '='
    // and an empty value. Names are decoded as well as values: %65 is 'e', so "se%65d" becomes
    // "seed".
    const struct {
        const char* query;
        Args args;
    } cases[] = {
        {"", {}},
        {"?", {}},
        {"?headless&seed=7", {"--headless", "--seed=7"}},
        {"headless&&keys=1%2C2.5&", {"--headless", "--keys=1,2.5"}},
        {"?start-time=+3", {"--start-time= 3"}},      // '+' is a blank, as forms write it
        {"?work-cost=%zz%4", {"--work-cost=%zz%4"}},  // a broken escape stands for itself
        {"?seed=", {"--seed="}},
        {"?headless=yes", {"--headless=yes"}},  // for the parser to judge
        {"?se%65d=1", {"--seed=1"}},
        {"?loop", {"--loop"}},
    };
    for (const auto& c : cases) EXPECT_EQ(queryArguments(c.query), c.args) << c.query;
}

TEST(QueryArguments, WhatThePageHasNoUseForIsRefusedByName) {
    for (const char* query : {"?trace=-", "?headless&frames=out", "?record=a.gif", "?fullscreen",
                              "?scale=2", "?help", "?version", "?Seed=1", "?=5", "?--seed=1",
                              "?start-at=5", "?record-rate=30", "?a%0Ab", "?%00"}) {
        try {
            queryArguments(query);
            ADD_FAILURE() << query << " was taken";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("the page takes no parameter '"), std::string::npos) << what;
            EXPECT_NE(
                what.find(
                    "(it takes headless, seed, keys, start-time, work-cost, view, speed and loop)"),
                std::string::npos)
                << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

TEST(QueryArguments, TheFragmentsMomentIsStartAtDecodedAsTheQueryIs) {
    const struct {
        const char* fragment;
        Args args;
    } cases[] = {
        {"", {}},
        {"#", {}},
        {"#t=31.5", {"--start-at=31.5"}},
        {"t=31.5", {"--start-at=31.5"}},
        {"#t=%2031", {"--start-at= 31"}},  // for the parser to refuse, as it refuses ' 31'
        {"#t=%", {"--start-at=%"}},        // a broken escape stands for itself
        {"#t=", {"--start-at="}},
        {"#t", {"--start-at"}},
        {"#x=1&t=2&seed=3", {"--start-at=2"}},  // what else the fragment holds is not the page's
    };
    for (const auto& c : cases) EXPECT_EQ(fragmentArguments(c.fragment), c.args) << c.fragment;
    // In the query a moment is no parameter: it would load the page anew.
    EXPECT_THROW(queryArguments("?t=5"), std::invalid_argument);
    EXPECT_EQ(parsePageAddress("?seed=7", "#t=12.25").options.startAt, 12.25);
    EXPECT_EQ(parsePageAddress("?headless&seed=7", "#t=3").options.startAt, 3.0);
}

// Turns both outcomes into text that can be compared: the refusal line, or "(taken)" when parsing
// succeeds. An exception that is not a UsageError passes through and fails the calling test.
std::string refusal(const Args& args, CommandSource source = CommandSource::commandLine) {
    try {
        parseCommandLine(args, source);
    } catch (const UsageError& e) {
        return refusalLine(e);
    }
    return "(taken)";
}

// The page answers a bad value with the program's own line.
TEST(QueryArguments, BadValuesGetTheCommandLinesVeryMessage) {
    const struct {
        const char* query;
        Args commandLine;
    } cases[] = {
        {"?seed=abc", {"--seed", "abc"}},
        {"?seed=-1", {"--seed", "-1"}},
        {"?keys=1", {"--keys", "1"}},  // needs the virtual clock
        {"?headless&keys=2,1", {"--headless", "--keys", "2,1"}},
        {"?headless&keys=1,,2", {"--headless", "--keys", "1,,2"}},
        {"?headless&start-time=86400", {"--headless", "--start-time", "86400"}},
        {"?headless&work-cost=nan", {"--headless", "--work-cost", "nan"}},
        {"?seed=1&seed=2", {"--seed", "1", "--seed", "2"}},
        {"?seed", {"--seed"}},
        {"?headless=0", {"--headless=0"}},  // a flag takes no value
        {"?headless=false&seed=1", {"--headless=false"}},
        {"?headless&headless", {"--headless", "--headless"}},
        {"?headless&loop", {"--headless", "--loop"}},
        {"?seed=%00", {"--seed", std::string(1, '\0')}},
        {"?seed=1%0A2", {"--seed", "1\n2"}},
        {"?view=plain", {"--view", "plain"}},
        {"?speed=5", {"--speed", "5"}},
        {"?speed=0", {"--speed", "0"}},
        {"?headless&speed=2", {"--headless", "--speed", "2"}},
    };
    for (const auto& c : cases) {
        const std::string expected = refusal(c.commandLine);
        ASSERT_NE(expected, "(taken)") << c.query;
        EXPECT_EQ(refusal(queryArguments(c.query), CommandSource::page), expected) << c.query;
    }
}

// What the program takes but the page cannot do as the program does is
// refused with the line the program would write for it: a work cost is
// spent only on the page's virtual clock, and each parameter comes once.
TEST(QueryArguments, ThePageRefusesWhatItCannotDoAsTheProgramDoes) {
    const struct {
        const char* query;
        const char* line;
    } cases[] = {
        {"?work-cost=20", "codedemo: --work-cost needs --headless (see --help)"},
        {"?headless&keys=1&keys=2", "codedemo: --keys is given more than once (see --help)"},
    };
    for (const auto& c : cases) {
        // One list is parsed under both sources, so a different outcome can come only from the
        // source.
        const Args args = queryArguments(c.query);
        EXPECT_EQ(refusal(args, CommandSource::page), c.line) << c.query;
        EXPECT_EQ(refusal(args), "(taken)") << c.query << " on the command line";
    }
}

TEST(QueryArguments, GoodParametersGiveTheCommandLinesOptions) {
    const AppOptions o =
        parsePageAddress("?headless&seed=7&keys=1.5,3&start-time=100&work-cost=20", "").options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seed, 7.0);
    EXPECT_EQ(o.keyTimes, (std::vector<double>{1.5, 3.0}));
    EXPECT_EQ(o.startTime, 100.0);
    EXPECT_EQ(o.workCostMicroseconds, 20.0);
}

// The making-of view and slow motion are the page's as the window's.
TEST(QueryArguments, ViewAndSpeedPlayInRealTime) {
    const AppOptions o = parsePageAddress("?view=pages&speed=0.25&seed=3", "").options;
    EXPECT_EQ(o.view, View::pages);
    EXPECT_EQ(o.speed, 0.25);
    EXPECT_EQ(parsePageAddress("?view=picture", "").options.view, View::picture);
    EXPECT_EQ(parsePageAddress("?seed=3", "").options.speed, 1.0);
    // Headless the page records nothing that could show the view.
    EXPECT_EQ(refusal(queryArguments("?headless&view=pages"), CommandSource::page),
              "codedemo: --view is for the window; --headless has none (see --help)");
}

TEST(QueryArguments, LoopPlaysInRealTime) {
    EXPECT_TRUE(parsePageAddress("?loop&seed=3", "").options.loop);
    EXPECT_FALSE(parsePageAddress("?seed=3", "").options.loop);
}

}  // namespace
}  // namespace codedemo
