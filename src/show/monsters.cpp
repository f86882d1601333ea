#include "show/monsters.h"

#include "machine/fault.h"

namespace codedemo {

namespace {

constexpr float kJitterSpan = 8;  // pixels; the jitter is centred on 0
constexpr float kLeftBound = 20;
constexpr float kRightBound = 300;
constexpr float kTopBound = 20;
constexpr float kBottomBound = 180;

// A frame number or header outside the table is refused as the period's
// array access would be, rather than read past the frame.
const SpriteFrame& frameAt(const DemoState& state, int frame) {
    if (frame < 0 || frame > state.lastSpriteFrame ||
        frame >= static_cast<int>(state.spriteFrames.size()))
        throw Fault("Subscript out of range");
    return state.spriteFrames[frame];
}

void checkHeader(float width, float height) {
    if (width > 0 && height > 0 && 3 + width * height > kSpriteItems)
        throw Fault("Subscript out of range");
}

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

void loadSpriteFrames(DemoState& state) {
    state.lastSpriteFrame = 2;
    state.spriteFrames = {};
    for (int frame = 0; frame <= state.lastSpriteFrame; ++frame) {
        for (int item = 1; item <= kSpriteItems; ++item)
            state.spriteFrames[frame][item] = state.data.next();
    }
}

void drawMonster(const DemoState& state, ScreenServices& services, float frame, float screenX,
                 float screenY) {
    const SpriteFrame& f = frameAt(state, ScreenServices::roundToInt(frame));
    const float transparent = f[1];
    const float width = f[2];
    const float height = f[3];
    checkHeader(width, height);
    int i = 4;
    for (float y = 0; y <= height - 1; y += 1) {
        for (float x = 0; x <= width - 1; x += 1) {
            if (f[i] != transparent) {
                float px = x + screenX;
                float py = y + screenY;
                services.setPixel(px, py, ScreenServices::roundToInt(f[i]));
            }
            ++i;
        }
    }
}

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

void advanceAnimation(DemoState& state) {
    state.frameCounter += 1;
    if (state.frameCounter > state.lastSpriteFrame) state.frameCounter = 0;
    state.animFrame = state.frameCounter;
}

}  // namespace codedemo
