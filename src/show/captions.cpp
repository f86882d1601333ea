#include "show/captions.h"

#include <string_view>

#include "core/stage_clock.h"

namespace codedemo {

namespace {

constexpr int kCaptionRow = 10;
constexpr float kCaptionHoldSeconds = 1.0f;

struct Caption {
    int column;
    int colour;
    std::string_view text;
};

// Captions 1 to 9, chosen by number, never by time.
constexpr Caption kCaptions[kCaptionCount] = {
    {10, 15, "The authentic..."},      {14, 12, "T E R R O R"},
    {10, 15, "The true..."},           {16, 12, "F E A R"},
    {10, 15, " The vision more..."},   {14, 12, "N A S T Y"},
    {10, 15, "In inside of evertone"}, {14, 15, "In this case..."},
    {14, 15, "...is the...."},
};

const Caption* findCaption(float n) {
    for (int k = 1; k <= kCaptionCount; ++k) {
        if (n == static_cast<float>(k)) return &kCaptions[k - 1];
    }
    return nullptr;
}

}  // namespace

void loadCaptionSchedule(DemoState& state) {
    state.captionCount = kCaptionCount;
    state.captionTimes = {};
    for (int i = 1; i <= kCaptionCount; ++i) state.captionTimes[i] = state.data.next();
}

void showCaption(DemoState& state, ScreenServices& services, float n) {
    // Page 1 is shown while it is cleared and written, so the caption
    // replaces the picture at once.
    services.setScreen(1, 1);
    services.clearPage();
    if (const Caption* caption = findCaption(n)) {
        services.locateText(kCaptionRow, caption->column);
        services.setTextColour(caption->colour);
        services.printText(caption->text, true);
    }
    services.markCaption(static_cast<int>(n));
    waitSeconds(state, services, kCaptionHoldSeconds);
    services.setScreen(1, 2);
}

}  // namespace codedemo
