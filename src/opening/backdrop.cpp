#include "opening/backdrop.h"

#include <array>

#include "opening/progress.h"

namespace codedemo {

namespace {

constexpr int kRightmost = kScreenWidth - 1;
constexpr int kBottom = kScreenHeight - 1;
constexpr int kLightestShade = 7;
constexpr int kRampEntries = 9;  // one more than the shades: entry 8 is written, never shown
constexpr int kBluePerShade = 6;

enum Move { StepDown = 0, StepUp = 1, Smooth = 2 };

// Black through a medium blue: the shades the walk moves between.
void writePaletteRamp(ScreenServices& services) {
    for (int i = 0; i < kRampEntries; ++i) services.writePaletteEntry(i, 0, 0, kBluePerShade * i);
}

int drawMove(ScreenServices& services) {
    return ScreenServices::floorToInt(services.randomUnit() * 3.0f);
}

void setShade(const DemoState& state, ScreenServices& services, int x, int y) {
    services.setPixel(x, y, ScreenServices::roundToInt(state.walkColour));
}

// Never the lightest shade, so the top row can still step up from it.
void placeFirstPixel(DemoState& state, ScreenServices& services) {
    state.walkColour = static_cast<float>(ScreenServices::floorToInt(services.randomUnit() * 7.0f));
    setShade(state, services, 0, 0);
}

// The top row walks along itself, from the pixel on its left.
void growTopRow(DemoState& state, ScreenServices& services) {
    for (int x = 1; x <= kRightmost; ++x) {
        state.walkColour = static_cast<float>(services.readPixel(x - 1, 0));
        int move = drawMove(services);
        if (move == StepDown && state.walkColour > 0) state.walkColour -= 1;
        if (move == StepUp && state.walkColour < kLightestShade) state.walkColour += 1;
        setShade(state, services, x, 0);
    }
}

float meanAbove(const ScreenServices& services, int x, int y, int above) {
    int sum = services.readPixel(x - 1, y - 1) + above + services.readPixel(x + 1, y - 1);
    return static_cast<float>(sum) / 3.0f;
}

void showRowDone(DemoState& state, ScreenServices& services, int y) {
    showProgress(state, services);
    state.progressPercent = static_cast<float>(y / 2);
}

// Inlined into the row loop: a call per pixel would cost as much as the
// pixel itself.
[[gnu::always_inline]] inline void growShade(DemoState& state, ScreenServices& services, int x,
                                             int y) {
    const int above = services.readPixel(x, y - 1);
    // What each move makes of the shade, picked by the draw without a
    // branch: the draw is random, so a branch on it is mispredicted on most
    // pixels. A move that cannot be made keeps walkColour, so the pixel
    // repeats the one set just before it (at x = 0 the end of the row above).
    // Reading the neighbours draws nothing.
    const float kept = state.walkColour;
    const std::array<float, 3> outcome = {
        above > 0 ? static_cast<float>(above - 1) : kept,
        above < kLightestShade ? static_cast<float>(above + 1) : kept,
        x > 0 && x < kRightmost ? meanAbove(services, x, y, above) : kept,
    };
    state.walkColour = outcome[drawMove(services)];
    setShade(state, services, x, y);
}

}  // namespace

void growPixel(DemoState& state, ScreenServices& services, int x, int y) {
    growShade(state, services, x, y);
}

void growRow(DemoState& state, ScreenServices& services, int y) {
    for (int x = 0; x <= kRightmost; ++x) {
        growShade(state, services, x, y);
        if (services.keyWaiting()) services.endProgram(0);
    }
}

void buildBackdrop(DemoState& state, ScreenServices& services) {
    state.progressPercent = 0;
    writePaletteRamp(services);
    placeFirstPixel(state, services);
    growTopRow(state, services);
    for (int y = 1; y <= kBottom; ++y) {
        growRow(state, services, y);
        showRowDone(state, services, y);
    }
}

}  // namespace codedemo
