// The monster sprites: drawing with transparency and clipping, the jitter
// and bounce of the five show monsters, and the animation counter.
#include "show/monsters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/fault.h"
#include "show/logo.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using codedemo::testing::Rig;

constexpr int kBackground = 3;

struct MonsterRig : Rig {
    MonsterRig() {
        loadSpriteFrames(state);
        services.setScreen(1, 2);
        paint();
    }
    void paint() {
        services.clearPage();
        services.fillArea(0, 0, kBackground);
    }
    int countNot(int value) const {
        int n = 0;
        for (auto v : display.page(1)) n += v != value;
        return n;
    }
    // Replaces frame 0 with a small picture: transparent colour, width,
    // height, then the items.
    void setFrame0(std::vector<float> items) {
        state.spriteFrames[0] = {};
        for (std::size_t i = 0; i < items.size(); ++i) state.spriteFrames[0][i + 1] = items[i];
    }
};

// What a frame of the data puts on the page, computed from its items.
int visiblePixels(const SpriteFrame& f, int left, int top) {
    int n = 0;
    for (int r = 0; r < f[3]; ++r)
        for (int c = 0; c < f[2]; ++c) {
            int x = left + c, y = top + r;
            n += f[4 + r * static_cast<int>(f[2]) + c] != f[1] && x >= 0 && x < kScreenWidth &&
                 y >= 0 && y < kScreenHeight;
        }
    return n;
}

TEST(Monsters, TransparentItemsAreSkippedButStillCounted) {
    MonsterRig rig;
    // Width and height come from the frame itself; transparent here is 7.
    rig.setFrame0({7, 3, 2, 5, 7, 9, 7, 4, 7});
    drawMonster(rig.state, rig.services, 0, 10, 20);
    const int want[2][3] = {{5, kBackground, 9}, {kBackground, 4, kBackground}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rig.services.readPixel(10 + c, 20 + r), want[r][c]) << c << "," << r;
    EXPECT_EQ(rig.countNot(kBackground), 3);
}

TEST(Monsters, EachFrameDrawsItsOpaquePixels) {
    const int opaque[] = {122, 117, 122};
    MonsterRig rig;
    for (int frame = 0; frame <= 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        rig.paint();
        drawMonster(rig.state, rig.services, static_cast<float>(frame), 100, 50);
        EXPECT_EQ(rig.countNot(kBackground), opaque[frame]);
        const SpriteFrame& f = rig.state.spriteFrames[frame];
        for (int r = 0; r < 13; ++r)
            for (int c = 0; c < 26; ++c) {
                float item = f[4 + 26 * r + c];
                int want = item == 0 ? kBackground : static_cast<int>(item);
                ASSERT_EQ(rig.services.readPixel(100 + c, 50 + r), want) << c << "," << r;
            }
    }
}

TEST(Monsters, PixelsOffThePageAreDropped) {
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
    MonsterRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        rig.paint();
        drawMonster(rig.state, rig.services, 0, c.x, c.y);
        EXPECT_EQ(
            rig.countNot(kBackground),
            visiblePixels(rig.state.spriteFrames[0], static_cast<int>(c.x), static_cast<int>(c.y)));
    }
}

TEST(Monsters, AFrameOutsideTheTableIsRefused) {
    MonsterRig rig;
    EXPECT_THROW(drawMonster(rig.state, rig.services, 3, 0, 0), Fault);
    rig.setFrame0({0, 26, 14});  // a header claiming more items than a frame holds
    EXPECT_THROW(drawMonster(rig.state, rig.services, 0, 0, 0), Fault);
}

TEST(Monsters, TracksLoadFromTheData) {
    DemoState state;
    loadSpriteFrames(state);
    loadLogo(state);
    loadMonsterTracks(state);
    const MonsterTrack want[] = {
        {10, 10, 1, 1}, {30, 40, 1, 1}, {50, 60, 1, 1}, {100, 20, -1, 1}, {100, 60, -1, -1}};
    for (int m = 1; m <= 5; ++m) {
        EXPECT_EQ(state.monsterTracks[m].x, want[m - 1].x);
        EXPECT_EQ(state.monsterTracks[m].y, want[m - 1].y);
        EXPECT_EQ(state.monsterTracks[m].dx, want[m - 1].dx);
        EXPECT_EQ(state.monsterTracks[m].dy, want[m - 1].dy);
    }
}

// Monster 1 with two scripted draws (x first, then y); the other four jitter
// by 0 far off the page. A one-pixel frame shows where monster 1 was drawn.
TEST(Monsters, BoundsAreTestedOnTheJitteredPosition) {
    struct Case {
        const char* name;
        MonsterTrack start;
        float rx, ry;
        MonsterTrack after;
    };
    const Case cases[] = {
        {"jitter crosses the left bound", {22, 100, -1, 1}, 0.0f, 0.5f, {23, 101, 1, 1}},
        {"jitter pulls a crossed track back", {19, 100, -1, 1}, 0.999f, 0.5f, {18, 101, -1, 1}},
        {"crossed, step already away", {15, 100, 1, 1}, 0.5f, 0.5f, {16, 101, 1, 1}},
        {"right bound", {298, 100, 1, 1}, 0.875f, 0.5f, {297, 101, -1, 1}},
        {"on the right bound is inside", {300, 100, 1, 1}, 0.5f, 0.5f, {301, 101, 1, 1}},
        {"on the left bound is inside", {20, 100, -1, 1}, 0.5f, 0.5f, {19, 101, -1, 1}},
        {"top bound", {100, 21, 1, -1}, 0.5f, 0.25f, {101, 22, 1, 1}},
        {"bottom bound", {100, 179, 1, 1}, 0.5f, 0.75f, {101, 178, 1, -1}},
        {"both at once", {16, 184, -1, 1}, 0.5f, 0.5f, {17, 183, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonsterRig rig;
        rig.setFrame0({0, 1, 1, 15});
        rig.state.monsterTracks[1] = c.start;
        for (int m = 2; m <= 5; ++m) rig.state.monsterTracks[m] = {-1000, -1000, 1, 1};
        std::vector<float> draws{c.rx, c.ry};
        draws.resize(10, 0.5f);
        rig.services.random().script(draws);
        auto before = rig.services.randomDraws();

        updateMonsters(rig.state, rig.services);

        EXPECT_EQ(rig.services.randomDraws() - before, 10u);
        const MonsterTrack& t = rig.state.monsterTracks[1];
        EXPECT_EQ(t.x, c.after.x);
        EXPECT_EQ(t.y, c.after.y);
        EXPECT_EQ(t.dx, c.after.dx);
        EXPECT_EQ(t.dy, c.after.dy);
        // Drawn at the jittered position, taken before the move.
        float sx = c.start.x + (c.rx * 8 - 4), sy = c.start.y + (c.ry * 8 - 4);
        EXPECT_EQ(rig.services.readPixel(sx, sy), 15);
        EXPECT_EQ(rig.countNot(kBackground), 1);
    }
}

TEST(Monsters, AnimationCyclesThroughThreeFramesFromZero) {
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
