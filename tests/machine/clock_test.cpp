// The PC clock's quantisation and the services built on it.
#include <gtest/gtest.h>

#include <cmath>

#include "machine/fault.h"
#include "machine/pc_clock.h"
#include "support/rig.h"

namespace codedemo {
namespace {

// Checks that machine time moves in whole ticks, and what follows from that. Tick numbers convert
// to start times and back, timer readings are rounded forms of those times, and a wait ends on the
// first tick whose reading reaches its target. The later tests cover conversion of reals to 16-bit
// integers, with an Overflow fault outside the range, and the random generator, which must repeat
// exactly for a given seed.
TEST(PcClock, TickStartIsInsideItsTickAtEveryMagnitude) {
    for (std::int64_t n : {0LL, 1LL, 2LL, 786432LL, 1573040LL, 1573039LL, 1573041LL, 1600000LL}) {
        double t = tickStart(n);
        EXPECT_EQ(tickAt(t), n);
        // The next double below a tick's start must already belong to the tick before. For n = 0
        // that is a tiny negative time with expected tick -1, so tickAt has to round down, not
        // toward zero.
        EXPECT_EQ(tickAt(std::nextafter(t, -INFINITY)), n - 1);
    }
}

TEST(PcClock, ReadingsChangeOnlyAtTicksAndNeverDecreaseNearMidnight) {
    // 86,400 s is tick 1,573,040.06: the readings go on rising past it.
    std::int64_t first = tickAt(86390.0);
    float previous = timerReading(first);
    for (std::int64_t n = first + 1; n < tickAt(86410.0); ++n) {
        float reading = timerReading(n);
        EXPECT_GT(reading, previous) << n;
        // Floats near 86,400 are 1/128 s apart, so storing a reading adds up to 0.0039 to the
        // 0.005 lost in rounding to hundredths.
        EXPECT_NEAR(reading, tickStart(n), 0.005 + 0.004);  // hundredths, then float
        previous = reading;
    }
}

TEST(PcClock, FirstTickReachingIsTheFirstWhoseReadingReachesTheTarget) {
    for (double target : {0.0, 0.01, 43200.001, 43200.05, 86399.999, 86400.5}) {
        std::int64_t n = firstTickReaching(target, 0);
        EXPECT_GE(static_cast<double>(timerReading(n)), target);
        // The search starts at tick 0, so a result of 0 has no earlier tick to compare.
        if (n > 0) {
            EXPECT_LT(static_cast<double>(timerReading(n - 1)), target);
        }
    }
}

TEST(Services, RoundToIntHalvesToEvenAndOverflowsOutside16Bits) {
    struct Case {
        double x;
        int want;
    };
    for (Case c : {Case{0.5, 0},
                   {1.5, 2},
                   {2.5, 2},
                   {3.5, 4},
                   {-0.5, 0},
                   {-1.5, -2},
                   {-2.5, -2},
                   {26.5, 26},
                   {27.5, 28},
                   {32767.4, 32767},
                   {-32768.0, -32768}})
        EXPECT_EQ(ScreenServices::roundToInt(c.x), c.want) << c.x;
    // 32767.5 is a tie whose even neighbour, 32768, is one past the range; -32768.6 rounds to
    // -32769.
    for (double bad : {32767.5, -32768.6, 1e9, double(INFINITY), -double(INFINITY), double(NAN)}) {
        try {
            ScreenServices::roundToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const Fault& f) {
            EXPECT_STREQ(f.what(), "Overflow");
        }
    }
    EXPECT_EQ(ScreenServices::floorToInt(6.999f), 6);
    EXPECT_EQ(ScreenServices::floorToInt(-0.5), -1);
}

TEST(Services, WaitEndsAtTheFirstTickReachingTheTarget) {
    HeadlessOptions options;
    options.startTimeOfDay = 86399.9;
    testing::Rig rig(options);
    float t = rig.services.readTimer();
    // A float sum would equal t at this magnitude and end at once.
    rig.services.waitForReading(static_cast<double>(t) + 0.001);
    float after = rig.services.readTimer();
    EXPECT_GT(after, t);
    // One tick is about 0.0549 s; the slack allows for the rounding in both readings.
    EXPECT_NEAR(after - t, 65536.0 / 1193182.0, 0.011);
    rig.services.waitForReading(static_cast<double>(after) + 2.0);
    EXPECT_GE(static_cast<double>(rig.services.readTimer()), static_cast<double>(after) + 2.0);
    EXPECT_GT(rig.services.readTimer(), 86400.0f);  // counts on past midnight
}

TEST(Services, WaitThatCouldNeverEndIsAnOverflow) {
    testing::Rig rig;
    for (double target : {double(NAN), double(INFINITY), 1e300}) {
        try {
            rig.services.waitForReading(target);
            ADD_FAILURE() << target;
        } catch (const Fault& f) {
            EXPECT_STREQ(f.what(), "Overflow");
        }
    }
    // The target is refused before any time passes, so the clock still stands at its start.
    EXPECT_EQ(rig.frontend.now(), 0.0);
}

TEST(Random, SequenceIsFixedForASeedAndInUnitRange) {
    Random a, b;
    a.seed(43200.05);
    b.seed(43200.05);
    for (int i = 0; i < 1000; ++i) {
        float v = a.next();
        EXPECT_EQ(v, b.next());
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    // The sequence is fixed by integer arithmetic alone: the same values on
    // every platform and compiler.
    Random golden;
    golden.seed(1.0);
    for (float want : {0.0894249082f, 0.106832683f, 0.154782176f, 0.103742719f})
        EXPECT_EQ(golden.next(), want);
    Random c;
    c.seed(1.0);
    // Scripted values replace the seeded sequence, yet each one still counts as a draw.
    c.script({0.0f, 0.5f});
    EXPECT_EQ(c.next(), 0.0f);
    EXPECT_EQ(c.next(), 0.5f);
    EXPECT_EQ(c.draws(), 2u);
}

}  // namespace
}  // namespace codedemo
