#include "app/run_options.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace codedemo {
namespace {

// The page and the program refuse a moment past the run's end in one line;
// the moment is written as std::to_chars writes it, which the browser's C++
// library cannot.
TEST(RunOptions, AMomentPastTheEndIsRefusedWithTheRunsLength) {
    EXPECT_FALSE(pastTheEnd(45.0, 45.24));
    EXPECT_EQ(pastTheEnd(99, 45.24), "--start-at 99 is past the run's end at 45.24 s");
    // The length gets the digits that keep it from reading as later.
    EXPECT_EQ(pastTheEnd(45.246, 45.2451), "--start-at 45.246 is past the run's end at 45.245 s");
    for (const double moment : {45.5, 100000.0, 1e20, 123456789012.0, 1e300, 1234.5678, 5e-324}) {
        char expected[64];
        *std::to_chars(expected, expected + sizeof expected - 1, moment).ptr = '\0';
        EXPECT_EQ(pastTheEnd(moment, 0),
                  "--start-at " + std::string(expected) + " is past the run's end at 0.00 s")
            << expected;
    }
}

}  // namespace
}  // namespace codedemo
