/*
 * Checks two pieces of sizing arithmetic against known values: the shape of a pixel when an image
 * fills a 4 to 3 screen, and which picture line each output row shows when lines are repeated to
 * fill a height.
 */
#include "pictures/indexed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace codedemo {
namespace {

TEST(PixelAspect, IsThe4To3ScreenDividedByTheImageSize) {
    struct Case {
        int width, height;
        int aspectWidth, aspectHeight;
    };
    // The ratio is 4 * height to 3 * width in lowest terms: 320x200 gives 800:960, so 5:6. An
    // empty image counts as square.
    for (const Case& c : std::vector<Case>{{320, 200, 5, 6},
                                           {1600, 1200, 1, 1},
                                           {640, 400, 5, 6},
                                           {320, 240, 1, 1},
                                           {1920, 1080, 3, 4},
                                           {0, 0, 1, 1}}) {
        const PixelAspect a = pixelAspect(c.width, c.height);
        EXPECT_EQ(a.width, c.aspectWidth) << c.width << "x" << c.height;
        EXPECT_EQ(a.height, c.aspectHeight) << c.width << "x" << c.height;
    }
}

TEST(SpreadLines, RepeatsEachLineAsEvenlyAsTheSizesAllow) {
    EXPECT_EQ(spreadLines(6, 2), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(spreadLines(3, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(spreadLines(0, 3), std::vector<int>{});
    for (int out : {200, 240, 333, 1200, 1201}) {
        const std::vector<int> lines = spreadLines(out, 200);
        std::vector<int> repeats(200);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A failed range check ends the test here, before the value could index outside
            // repeats.
            ASSERT_GE(lines[i], 0);
            ASSERT_LT(lines[i], 200);
            if (i > 0) {
                ASSERT_LE(lines[i - 1], lines[i]) << out;
            }
            ++repeats[lines[i]];
        }
        const auto [least, most] = std::minmax_element(repeats.begin(), repeats.end());
        // For 333 rows, 133 lines appear twice and 67 once.
        EXPECT_LE(*most - *least, 1) << out;
        EXPECT_GE(*least, 1) << out;
    }
}

}  // namespace
}  // namespace codedemo
