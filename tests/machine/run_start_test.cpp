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

// The run's speed scales the demo's time and every sleep's real length from
// the moment it is set, the time before it kept; a skip moves the time on
// at once, never back.
TEST(RunClock, TheSpeedScalesTheDemosTimeFromTheMomentItIsSet) {
    Fixture f(RunStart{7.0, 43200.0, {}, 0});
    f.clock.handOver(1000.0);
    f.clock.setSpeed(0.5, 2000.0);  // 1 s at real time's rate, then half
    EXPECT_DOUBLE_EQ(f.clock.at(4000.0), 2.0);
    EXPECT_DOUBLE_EQ(f.clock.realOf(0.25), 500.0);
    f.clock.hold(true, 4000.0);
    f.clock.setSpeed(4, 6000.0);  // held: nothing moves
    EXPECT_DOUBLE_EQ(f.clock.at(7000.0), 2.0);
    f.clock.hold(false, 7000.0);
    EXPECT_DOUBLE_EQ(f.clock.at(7250.0), 3.0);
    EXPECT_DOUBLE_EQ(f.clock.realOf(1.0), 250.0);
    f.clock.skipTo(5.0, 7250.0);
    EXPECT_DOUBLE_EQ(f.clock.at(7250.0), 5.0);
    f.clock.skipTo(4.0, 7250.0);
    EXPECT_DOUBLE_EQ(f.clock.at(7250.0), 5.0);
}

// A run that stops at an operation replays past its moment; only a wait
// for a key with no planned one left hands it over.
TEST(RunClock, ARunThatStopsAtAnOperationReplaysPastItsMoment) {
    RunStart start{7.0, 43200.0, {0.5}, 1.0};
    start.stopAtOperation = 12;
    Fixture f(start);
    EXPECT_FALSE(f.clock.atMoment());
    EXPECT_FALSE(f.clock.replayTo(3.0));
    EXPECT_DOUBLE_EQ(f.clock.now(), 3.0);
    EXPECT_EQ(f.clock.takePlannedKey(), 0.5);
    std::optional<double> took;
    EXPECT_TRUE(f.clock.replayKeyWait(took));
    EXPECT_FALSE(took);
    EXPECT_DOUBLE_EQ(f.clock.now(), 3.0);
}

}  // namespace
}  // namespace codedemo
