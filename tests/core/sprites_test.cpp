// The monster sprites: drawing with transparency and clipping, frames
// outside the table, and the animation counter.
#include "core/sprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/fault.h"
#include "support/sprite_rig.h"

namespace codedemo {
namespace {

using codedemo::testing::kBackground;
using codedemo::testing::SpriteRig;

// What a frame of the data puts on the page, computed from its items.
int visiblePixels(const SpriteFrame& f, int left, int top) {
    int n = 0;
    for (int r = 0; r < f.height; ++r)
        for (int c = 0; c < f.width; ++c) {
            int x = left + c, y = top + r;
            n += f.pixels[r * static_cast<int>(f.width) + c] != f.transparent && x >= 0 &&
                 x < kScreenWidth && y >= 0 && y < kScreenHeight;
        }
    return n;
}

TEST(Sprites, TransparentItemsAreSkippedButStillCounted) {
    SpriteRig rig;
    // Width and height come from the frame itself; transparent here is 7.
    rig.setFrame0({7, 3, 2, 5, 7, 9, 7, 4, 7});
    drawMonster(rig.state, rig.services, 0, 10, 20);
    const int want[2][3] = {{5, kBackground, 9}, {kBackground, 4, kBackground}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rig.services.readPixel(10 + c, 20 + r), want[r][c]) << c << "," << r;
    EXPECT_EQ(rig.countNot(kBackground), 3);
}

TEST(Sprites, EachFrameDrawsItsOpaquePixels) {
    const int opaque[] = {122, 117, 122};
    SpriteRig rig;
    for (int frame = 0; frame <= 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        rig.paint();
        drawMonster(rig.state, rig.services, static_cast<float>(frame), 100, 50);
        EXPECT_EQ(rig.countNot(kBackground), opaque[frame]);
        const SpriteFrame& f = rig.state.spriteFrames[frame];
        for (int r = 0; r < 13; ++r)
            for (int c = 0; c < 26; ++c) {
                float item = f.pixels[26 * r + c];
                int want = item == 0 ? kBackground : static_cast<int>(item);
                ASSERT_EQ(rig.services.readPixel(100 + c, 50 + r), want) << c << "," << r;
            }
    }
}

TEST(Sprites, PixelsOffThePageAreDropped) {
    struct Case {
        float x, y;
    };
    const Case cases[] = {
        {300, 100},       // right edge: columns 20 to 25 are lost
        {150, 190},       // bottom edge: rows 10 to 12 are lost
        {-20, -5},        // left and top
        {310, 195},       // corner
        {5000, -3000},    // far off
        {-30000, 30000},  // very far off
    };
    SpriteRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        rig.paint();
        drawMonster(rig.state, rig.services, 0, c.x, c.y);
        EXPECT_EQ(
            rig.countNot(kBackground),
            visiblePixels(rig.state.spriteFrames[0], static_cast<int>(c.x), static_cast<int>(c.y)));
    }
}

TEST(Sprites, AFrameOutsideTheTableIsRefused) {
    SpriteRig rig;
    EXPECT_THROW(drawMonster(rig.state, rig.services, 3, 0, 0), Fault);
    rig.setFrame0({0, 26, 14});  // a header claiming more items than a frame holds
    EXPECT_THROW(drawMonster(rig.state, rig.services, 0, 0, 0), Fault);
}

TEST(Sprites, AnimationCyclesThroughThreeFramesFromZero) {
    DemoState state;
    std::vector<float> frames{state.animFrame};
    for (int k = 0; k < 6; ++k) {
        advanceAnimation(state);
        frames.push_back(state.animFrame);
        EXPECT_EQ(state.frameCounter, state.animFrame);
    }
    EXPECT_EQ(frames, (std::vector<float>{0, 1, 2, 0, 1, 2, 0}));
}

}  // namespace
}  // namespace codedemo
