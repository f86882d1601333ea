// A run begun at a moment: replayed as the headless clock would play it up
// to the moment, then on the frontend's real clock.
#include "machine/run_start.h"

#include <gtest/gtest.h>

#include <optional>

#include "machine/display.h"
#include "machine/run_log.h"

namespace codedemo {
namespace {

struct Fixture {
    explicit Fixture(RunStart start) : clock(std::move(start), sampler, 1000.0) {}
    Display display;
    RunLog log;
    PictureSampler sampler{display, log};
    RunClock clock;
};

TEST(RunClock, UpToTheMomentTheClockJumpsAndTakesThePlannedKeysWhenDue) {
    Fixture f(RunStart{7.0, 43200.0, {0.5, 2.5}, 4.0});
    EXPECT_FALSE(f.clock.replayTo(0.4));
    EXPECT_FALSE(f.clock.takePlannedKey());
    EXPECT_FALSE(f.clock.replayTo(0.6));
    EXPECT_EQ(f.clock.takePlannedKey(), 0.5);
    EXPECT_EQ(f.clock.plannedKeysLeft(), std::vector<double>{2.5});
    // A wait for a key goes to the next planned one, then a second on
    // without one, then to the moment, never past it.
    std::optional<double> took;
    EXPECT_FALSE(f.clock.replayKeyWait(took));
    EXPECT_EQ(took, 2.5);
    EXPECT_DOUBLE_EQ(f.clock.now(), 2.5);
    EXPECT_FALSE(f.clock.replayKeyWait(took));
    EXPECT_FALSE(took);
    EXPECT_DOUBLE_EQ(f.clock.now(), 3.5);
    EXPECT_TRUE(f.clock.replayKeyWait(took));
    EXPECT_DOUBLE_EQ(f.clock.now(), 4.0);
    EXPECT_TRUE(f.clock.replayTo(9.0));
    EXPECT_DOUBLE_EQ(f.clock.now(), 4.0);
    EXPECT_GE(f.sampler.pictureCount(), 1);  // the pictures are made all the same
}

TEST(RunClock, FromTheHandOverTheDemosTimeFollowsTheRealClockButWhileHeld) {
    Fixture f(RunStart{7.0, 43200.0, {}, 2.0});
    EXPECT_TRUE(f.clock.replayTo(2.0));
    f.clock.handOver(5000.0);
    EXPECT_FALSE(f.clock.replaying());
    EXPECT_DOUBLE_EQ(f.clock.at(5500.0), 2.5);
    f.clock.hold(true, 5500.0);
    EXPECT_DOUBLE_EQ(f.clock.at(9000.0), 2.5);
    f.clock.hold(false, 9000.0);
    EXPECT_DOUBLE_EQ(f.clock.at(9250.0), 2.75);
    EXPECT_DOUBLE_EQ(f.clock.realOf(0.25), 250.0);
    f.clock.moveTo(2.75);
    f.clock.moveTo(2.5);  // never back
    EXPECT_DOUBLE_EQ(f.clock.now(), 2.75);
}

}  // namespace
}  // namespace codedemo
