// A machine with the monster pictures loaded, drawing on a work page
// painted in one colour, so that what a sprite sets can be counted.
#pragma once

#include <algorithm>
#include <vector>

#include "core/sprites.h"
#include "support/rig.h"

namespace codedemo::testing {

constexpr int kBackground = 3;

struct SpriteRig : Rig {
    SpriteRig() {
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
        SpriteFrame& f = state.spriteFrames[0];
        f = {};
        items.resize(3 + kSpritePixels, 0);
        f.transparent = items[0];
        f.width = items[1];
        f.height = items[2];
        std::copy(items.begin() + 3, items.end(), f.pixels.begin());
    }
};

}  // namespace codedemo::testing
