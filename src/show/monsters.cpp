#include "show/monsters.h"

#include "core/sprites.h"

namespace codedemo {

namespace {

constexpr float kJitterSpan = 8;  // pixels; the jitter is centred on 0
constexpr float kLeftBound = 20;
constexpr float kRightBound = 300;
constexpr float kTopBound = 20;
constexpr float kBottomBound = 180;

float jitter(float value, ScreenServices& services) {
    return value + (services.randomUnit() * kJitterSpan - kJitterSpan / 2);
}

// The tests look at the jittered position, so a track turns at a random
// distance from its bounds.
void bounce(MonsterTrack& track, float sx, float sy) {
    if (sx < kLeftBound) track.dx = 1;
    if (sx > kRightBound) track.dx = -1;
    if (sy < kTopBound) track.dy = 1;
    if (sy > kBottomBound) track.dy = -1;
}

}  // namespace

void loadMonsterTracks(DemoState& state) {
    for (int m = 1; m <= kMonsterCount; ++m) {
        MonsterTrack& t = state.monsterTracks[m];
        t.x = state.data.next();
        t.y = state.data.next();
        t.dx = state.data.next();
        t.dy = state.data.next();
    }
}

void updateMonsters(DemoState& state, ScreenServices& services) {
    for (int m = 1; m <= kMonsterCount; ++m) {
        MonsterTrack& t = state.monsterTracks[m];
        float sx = jitter(t.x, services);
        float sy = jitter(t.y, services);
        bounce(t, sx, sy);
        t.x += t.dx;
        t.y += t.dy;
        drawMonster(state, services, state.animFrame, sx, sy);
    }
}

}  // namespace codedemo
