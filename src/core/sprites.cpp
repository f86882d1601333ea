/*
 * Fills the sprite table from the data stream, steps the animation counter and draws a given frame
 * pixel by pixel. Until the table is loaded, frames have zero size and drawing sets no pixel.
 */
#include "core/sprites.h"

#include "machine/fault.h"

namespace codedemo {

namespace {

// A frame number or header outside the table is refused as the period's
// array access would be, rather than read past the frame.
const SpriteFrame& frameAt(const DemoState& state, int frame) {
    if (frame < 0 || frame > state.lastSpriteFrame ||
        frame >= static_cast<int>(state.spriteFrames.size()))
        throw Fault(kSubscriptOutOfRange);
    return state.spriteFrames[frame];
}

// Header and pixels must fit the 341 items: 26 x 13 gives 3 + 338 = 341, which just passes. Zero
// or negative sizes pass too, as the drawing loops then do nothing.
void checkHeader(float width, float height) {
    if (width > 0 && height > 0 && 3 + width * height > kSpriteItems)
        throw Fault(kSubscriptOutOfRange);
}

// The frame's numbers in data order: the header, then the pixels.
float& item(SpriteFrame& frame, int n) {
    switch (n) {
        case 1:
            return frame.transparent;
        case 2:
            return frame.width;
        case 3:
            return frame.height;
        default:
            // Item 4 is pixels[0] and item 341 is pixels[337], the last.
            return frame.pixels[n - 4];
    }
}

}  // namespace

void loadSpriteFrames(DemoState& state) {
    state.lastSpriteFrame = 2;
    state.spriteFrames = {};
    // Takes 3 x 341 = 1,023 numbers from the front of the forward-only stream, so it must run
    // before its other readers.
    for (int frame = 0; frame <= state.lastSpriteFrame; ++frame) {
        for (int n = 1; n <= kSpriteItems; ++n)
            item(state.spriteFrames[frame], n) = state.data.next();
    }
}

void drawMonster(const DemoState& state, ScreenServices& services, float frame, float screenX,
                 float screenY) {
    const SpriteFrame& f = frameAt(state, ScreenServices::roundToInt(frame));
    checkHeader(f.width, f.height);
    int i = 0;
    for (float y = 0; y <= f.height - 1; y += 1) {
        for (float x = 0; x <= f.width - 1; x += 1) {
            const float value = f.pixels[i];
            if (value != f.transparent) {
                float px = x + screenX;
                float py = y + screenY;
                services.setPixel(px, py, ScreenServices::roundToInt(value));
            }
            // Transparent pixels advance the index too, or the rest of the picture would shift.
            ++i;
        }
    }
}

void advanceAnimation(DemoState& state) {
    state.frameCounter += 1;
    // With a last frame of 2, the counter cycles 0, 1, 2, 0.
    if (state.frameCounter > state.lastSpriteFrame) state.frameCounter = 0;
    state.animFrame = state.frameCounter;
}

}  // namespace codedemo
