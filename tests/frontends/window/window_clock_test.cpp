// How a wait sleeps: all the way to its end when input can wake it, in naps
// where nothing could; and which waits hold a refresh, so that the picture
// shown during them is the one the run records.
#include "frontends/window/window_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>

#include "machine/picture_sampler.h"

namespace codedemo {
namespace {

TEST(WindowClock, NapsLastTheWholeWaitOnlyWhenInputWakesThem) {
    const double forever = std::numeric_limits<double>::infinity();
    const struct {
        double left;
        bool inputWakes;
        double nap;
    } cases[] = {
        {0.8, true, 0.8},           // straight to the end
        {forever, true, forever},   // until the viewer acts
        {0.8, false, kLongestNap},  // blind: closing the window is noticed within a nap
        {0.003, false, 0.003},      // a short wait is not overslept
        {0.0, true, 0.0},           // nothing left
        {-0.001, false, 0.0},       // already past
    };
    for (const auto& c : cases)
        EXPECT_EQ(napLength(c.left, c.inputWakes), c.nap) << c.left << " " << c.inputWakes;
}

TEST(WindowClock, AWaitHoldsARefreshWhenOneFallsBeforeItsEnd) {
    const double r = 1.0 / kRefreshHz;
    const struct {
        double t, end;
        bool within;
    } cases[] = {
        {0.0, 0.001, true},              // the refresh at the start itself
        {0.001, r - 0.0001, false},      // ends just before the next one
        {0.001, r + 0.0001, true},       // just after it
        {20 * r + 1e-4, 21 * r, false},  // the end is the next instant: not inside
        {26.51, 26.56, true},            // a show frame's wait
    };
    for (const auto& c : cases)
        EXPECT_EQ(refreshWithin(c.t, c.end), c.within) << c.t << " " << c.end;
}

volatile std::sig_atomic_t caught = 0;
extern "C" void noteSignal(int) {
    caught = 1;
}

// A signal that comes while signals are held is not lost: the sleep that
// follows lets it in and ends at once, however long it was to last.
TEST(WindowClock, ASignalHeldBackEndsTheSleepThatFollows) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    caught = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        HeldSignals held;
        raise(SIGUSR1);
        EXPECT_EQ(caught, 0);
        InputSleeper sleeper;
        EXPECT_FALSE(sleeper.sleep(30.0, -1, held.before()));
    }
    EXPECT_EQ(caught, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    sigaction(SIGUSR1, &previous, nullptr);
}

// Input on the watched descriptor ends a long sleep at once and says so; a
// sleep with none ends on its time, never before it, also after an earlier
// sleep's timer has run out.
TEST(WindowClock, InputEndsASleepAtOnceAndATimedSleepNeverEndsEarly) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    sigset_t none;
    sigemptyset(&none);
    InputSleeper sleeper;
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        EXPECT_FALSE(sleeper.sleep(0.002, pipeEnds[0], none));
        EXPECT_GE(Clock::now() - start, std::chrono::microseconds(2000));
    }
    ASSERT_EQ(write(pipeEnds[1], "k", 1), 1);
    const auto start = Clock::now();
    EXPECT_TRUE(sleeper.sleep(30.0, pipeEnds[0], none));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

}  // namespace
}  // namespace codedemo
