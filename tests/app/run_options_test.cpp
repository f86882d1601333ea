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
    // The length in full, never rounded onto the moment it refuses.
    EXPECT_EQ(pastTheEnd(45.246, 45.2451), "--start-at 45.246 is past the run's end at 45.2451 s");
    EXPECT_EQ(pastTheEnd(45.24, 45.23997177295678),
              "--start-at 45.24 is past the run's end at 45.23997177295678 s");
    // Both as std::to_chars writes them.
    const auto chars = [](double value) {
        char text[64];
        *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
        return std::string(text);
    };
    for (const double moment : {45.5, 100000.0, 1e20, 123456789012.0, 1e300, 1234.5678, 5e-324})
        EXPECT_EQ(
            pastTheEnd(moment, moment / 3),
            "--start-at " + chars(moment) + " is past the run's end at " + chars(moment / 3) + " s")
            << chars(moment);
}

}  // namespace
}  // namespace codedemo
