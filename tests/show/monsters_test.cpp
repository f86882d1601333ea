// The five show monsters: their tracks from the data, and the jitter and
// bounce on the jittered position.
#include "show/monsters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sprites.h"
#include "show/logo.h"
#include "support/sprite_rig.h"

namespace codedemo {
namespace {

using codedemo::testing::kBackground;
using codedemo::testing::SpriteRig;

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
        SpriteRig rig;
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

}  // namespace
}  // namespace codedemo
