// How a wait sleeps: never past its end (less the spin that finishes it),
// never past the refresh after a change, never longer than a nap.
#include "frontends/window/window_clock.h"

#include <gtest/gtest.h>

#include "machine/picture_sampler.h"

namespace codedemo {
namespace {

TEST(WindowClock, NapsEndBeforeTheWaitAndJustAfterTheNextRefresh) {
    const struct {
        double left, t;
        bool refreshDue;
        double nap;
    } cases[] = {
        {1.0, 0.0, false, kLongestNap},       // a long wait naps its longest
        {0.005, 0.0, false, 0.005 - 1.5e-4},  // ends a spin's margin before the target
        {1.0e-4, 0.0, false, 0.0},            // the last stretch is spun
        {1.0, 0.01, true, 1.0 / kRefreshHz - 0.01 + 1e-5},  // wakes on the refresh
        {1.0, 0.0, true, kLongestNap},  // the next refresh is further than a nap
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(napLength(c.left, c.t, c.refreshDue), c.nap, 1e-12)
            << c.left << " " << c.t << " " << c.refreshDue;
    }
}

}  // namespace
}  // namespace codedemo
