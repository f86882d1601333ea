/*
 * Checks the path from a page's query string to program options: queryArguments turns each
 * parameter into a "--name=value" argument, and parseCommandLine then judges the values. The two
 * steps refuse differently: an unsuitable name throws std::invalid_argument in the first, a bad
 * value throws UsageError in the second. The tests take the conversion alone first, then both
 * steps together against a typed command line.
 */
#include "frontends/browser/query_arguments.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/options.h"

namespace codedemo {
namespace {

using Args = std::vector<std::string>;

TEST(QueryArguments, ParametersBecomeOptionsWithTheirValuesDecoded) {
    // Empty pieces between ampersands vanish, so "headless&&keys=1%2C2.5&" gives two arguments,
    // with %2C turned into a comma. Names are decoded too: %65 is 'e', so "se%65d" is seed.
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
    };
    for (const auto& c : cases) EXPECT_EQ(queryArguments(c.query), c.args) << c.query;
}

TEST(QueryArguments, WhatThePageHasNoUseForIsRefusedByName) {
    // Names must match in case and come without dashes, and one refused name is enough to refuse a
    // query whose other parameters are good.
    for (const char* query : {"?trace=-", "?headless&frames=out", "?record=a.gif", "?fullscreen",
                              "?scale=2", "?help", "?version", "?Seed=1", "?=5", "?--seed=1"}) {
        try {
            queryArguments(query);
            ADD_FAILURE() << query << " was taken";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("the page takes no parameter '"), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Gives the refusal line, or "(taken)" when the arguments parse.
std::string refusal(const Args& args) {
    try {
        parseCommandLine(args);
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
    };
    for (const auto& c : cases) {
        const std::string expected = refusal(c.commandLine);
        // Without this check, a value accepted on both sides would compare "(taken)" with itself
        // and pass.
        ASSERT_NE(expected, "(taken)") << c.query;
        EXPECT_EQ(refusal(queryArguments(c.query)), expected) << c.query;
    }
}

TEST(QueryArguments, GoodParametersGiveTheCommandLinesOptions) {
    // The keys come with headless because they need the virtual clock.
    const AppOptions o =
        parseCommandLine(queryArguments("?headless&seed=7&keys=1.5,3&start-time=100&work-cost=20"))
            .options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seed, 7.0);
    EXPECT_EQ(o.keyTimes, (std::vector<double>{1.5, 3.0}));
    EXPECT_EQ(o.startTime, 100.0);
    EXPECT_EQ(o.workCostMicroseconds, 20.0);
}

}  // namespace
}  // namespace codedemo
