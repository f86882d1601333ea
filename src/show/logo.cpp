#include "show/logo.h"

namespace codedemo {

namespace {

// The drift: a fixed step per frame on each axis, and the travel bounds at
// which a step is set to point back. 0.2 has no exact float value, so the
// bounces fall where the rounded sums cross these bounds.
constexpr float kDriftStep = 0.2f;
constexpr float kTravelRight = 20;
constexpr float kTravelLeft = 0;
constexpr float kTravelLow = 113;
constexpr float kTravelHigh = 80;

// Perspective: a model coordinate divided by its depth, scaled and centred.
float project(float value, float depth, float scale, float centre) {
    return value / depth * scale + centre;
}

void drawRow(const DemoState& state, ScreenServices& services, int row) {
    const LogoSegment& s = state.logoSegments[row];
    float x1 = project(s.x1, s.z1, state.viewScale, state.viewCentreX);
    float y1 = project(s.y1, s.z1, state.viewScale, state.viewCentreY);
    float x2 = project(s.x2, s.z2, state.viewScale, state.viewCentreX);
    float y2 = project(s.y2, s.z2, state.viewScale, state.viewCentreY);
    services.drawLine(x1, y1, x2, y2, ScreenServices::roundToInt(s.colour));
}

// The seven numbers of a segment in data order, with the lettering moved
// by the logo's offset as each x and y is read.
void readFrontRow(DemoState& state, LogoSegment& front) {
    front.x1 = state.data.next() - state.logoOffsetX;
    front.y1 = state.data.next() - state.logoOffsetY;
    front.z1 = state.data.next();
    front.x2 = state.data.next() - state.logoOffsetX;
    front.y2 = state.data.next() - state.logoOffsetY;
    front.z2 = state.data.next();
    front.colour = state.data.next();
}

// The shadow is the same line half a unit deeper, drawn in black.
void makeShadowRow(const DemoState& state, const LogoSegment& front, LogoSegment& shadow) {
    shadow = front;
    shadow.z1 = front.z1 + state.shadowDepth;
    shadow.z2 = front.z2 + state.shadowDepth;
    shadow.colour = kBlack;
}

void bounce(DemoState& state) {
    if (state.logoTravelX >= kTravelRight) state.logoStepX = -kDriftStep;
    if (state.logoTravelX <= kTravelLeft) state.logoStepX = kDriftStep;
    if (state.logoTravelY >= kTravelLow) state.logoStepY = -kDriftStep;
    if (state.logoTravelY <= kTravelHigh) state.logoStepY = kDriftStep;
}

}  // namespace

void loadLogo(DemoState& state) {
    state.logoRowCount = kLogoRows;
    state.logoOffsetX = 30;
    state.logoOffsetY = 0;
    state.shadowDepth = 0.5f;
    state.logoSegments = {};
    for (int row = 1; row + 1 <= state.logoRowCount; row += 2) {
        readFrontRow(state, state.logoSegments[row]);
        makeShadowRow(state, state.logoSegments[row], state.logoSegments[row + 1]);
    }
    state.viewScale = 5;
    state.viewCentreX = 160;
    state.viewCentreY = 100;
    state.logoStepX = kDriftStep;
    state.logoTravelX = 0;
    state.logoStepY = -kDriftStep;
    state.logoTravelY = 100;
}

void drawLogo(const DemoState& state, ScreenServices& services) {
    for (int row = 2; row <= state.logoRowCount; row += 2) drawRow(state, services, row);
    for (int row = 1; row <= state.logoRowCount; row += 2) drawRow(state, services, row);
}

void moveLogo(DemoState& state) {
    for (int row = 1; row <= state.logoRowCount; ++row) {
        LogoSegment& s = state.logoSegments[row];
        s.x1 += state.logoStepX;
        s.y1 += state.logoStepY;
        s.x2 += state.logoStepX;
        s.y2 += state.logoStepY;
    }
    state.logoTravelX += state.logoStepX;
    state.logoTravelY += state.logoStepY;
    bounce(state);
}

}  // namespace codedemo
