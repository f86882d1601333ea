/*
 * Holds the fixed caption texts and puts one on the screen by its number. loadCaptionSchedule
 * fills the state with the times, the show loop compares them with the clock, and a match hands
 * its number to showCaption. captionText gives the bare words for the same number, and both look
 * it up through findCaption.
 */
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
    {10, kWhite, "The authentic..."},      {14, kLightRed, "T E R R O R"},
    {10, kWhite, "The true..."},           {16, kLightRed, "F E A R"},
    {10, kWhite, " The vision more..."},   {14, kLightRed, "N A S T Y"},
    {10, kWhite, "In inside of evertone"}, {14, kWhite, "In this case..."},
    {14, kWhite, "...is the...."},
};

// The show loop counts captions in a float, so the number is compared as one: 3.0 finds the third
// entry, while 0 or 2.5 gives null, which both callers check.
const Caption* findCaption(float n) {
    for (int k = 1; k <= kCaptionCount; ++k) {
        if (n == static_cast<float>(k)) return &kCaptions[k - 1];
    }
    return nullptr;
}

}  // namespace

std::string_view captionText(int n) {
    const Caption* caption = findCaption(static_cast<float>(n));
    return caption != nullptr ? caption->text : std::string_view{};
}

void loadCaptionSchedule(DemoState& state) {
    state.captionCount = kCaptionCount;
    state.captionTimes = {};
    // Slots follow the caption numbers, so slot 0 gets no time. The logo and monster loaders read
    // from the same data, so the order of the loads matters.
    for (int i = 1; i <= kCaptionCount; ++i) state.captionTimes[i] = state.data.next();
}

void showCaption(DemoState& state, ScreenServices& services, float n) {
    // The work page is shown while it is cleared and written, so the caption
    // replaces the picture at once.
    services.setScreen(workPage, workPage);
    services.clearPage();
    if (const Caption* caption = findCaption(n)) {
        services.locateText(kCaptionRow, caption->column);
        services.setTextColour(caption->colour);
        services.printText(caption->text, true);
    }
    services.markCaption(static_cast<int>(n));
    waitSeconds(state, services, kCaptionHoldSeconds);
    services.setScreen(workPage, shownPage);
}

}  // namespace codedemo
