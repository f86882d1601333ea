#include "finale/swarm.h"

#include <array>
#include <cmath>
#include <string_view>

#include "core/sprites.h"
#include "core/stage_clock.h"

namespace codedemo {

namespace {

constexpr int kCreditRow = 14;
constexpr float kSwarmEnd = 14.0f;
constexpr float kCentreX = 160.0f;
constexpr float kCentreY = 100.0f;
constexpr float kDepthStep = 0.01f;
constexpr float kNearestRenewedDepth = 0.2f;

constexpr std::string_view kClosingText = "Brimolant generate monsters";

struct Credit {
    int column;
    int foreground;
    std::string_view text;
};

// Each line stands one second in white, then one in light red.
constexpr std::array<Credit, kCreditCount> kCredits{{
    {14, kWhite, "Code in Vorlix"},
    {14, kLightRed, "Code in Vorlix"},
    {11, kWhite, "By Korvan/Velmordaxis"},
    {11, kLightRed, "By Korvan/Velmordaxis"},
    {8, kWhite, "View code noapt for cardiacs"},
    {8, kLightRed, "View code noapt for cardiacs"},
    {8, kWhite, kClosingText},
    {8, kLightRed, kClosingText},
}};

int swarmCount(const DemoState& state) {
    return static_cast<int>(state.swarmSize);
}

float randomOffset(ScreenServices& services) {
    return services.randomUnit() * 8.0f - 4.0f;
}

void placeSwarm(DemoState& state, ScreenServices& services) {
    for (int j = 1; j <= swarmCount(state); ++j) {
        SwarmMonster& monster = state.swarm[j];
        monster.x = randomOffset(services);
        monster.y = randomOffset(services);
        monster.z = services.randomUnit();
    }
}

void readCreditTimes(DemoState& state) {
    for (int n = 1; n <= kCreditCount; ++n) state.creditTimes[n] = state.data.next();
}

// A depth of exactly 0 projects to infinity (or to NaN on the centre ray);
// such a monster is nowhere on the page, so it is simply not drawn.
void drawProjected(const DemoState& state, ScreenServices& services, const SwarmMonster& monster) {
    float sx = monster.x / monster.z + kCentreX;
    float sy = monster.y / monster.z + kCentreY;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return;
    drawMonster(state, services, state.animFrame, sx, sy);
}

// A monster that has passed the viewer starts again near the middle, on
// its own ray.
void approach(ScreenServices& services, SwarmMonster& monster) {
    monster.z -= kDepthStep;
    if (monster.z <= 0) monster.z = services.randomUnit() + kNearestRenewedDepth;
}

void flyMonsters(DemoState& state, ScreenServices& services) {
    for (int j = 1; j <= swarmCount(state); ++j) {
        drawProjected(state, services, state.swarm[j]);
        approach(services, state.swarm[j]);
    }
}

void showDueCredit(const DemoState& state, ScreenServices& services) {
    for (int n = 1; n <= kCreditCount; ++n)
        if (state.creditTimes[n] == state.elapsedSeconds) showCredit(services, n);
}

}  // namespace

void setUpSwarm(DemoState& state, ScreenServices& services) {
    state.animFrame = 0;
    state.frameCounter = 0;
    state.swarmSize = kSwarmSize;
    state.swarm = {};
    placeSwarm(state, services);
    readCreditTimes(state);
    takeStageStart(state, services);
    // The work page holds only the title on black, so this covers all of it.
    services.fillArea(1, 1, kLightBlue);
}

SwarmFrameResult swarmFrame(DemoState& state, ScreenServices& services) {
    flyMonsters(state, services);
    advanceAnimation(state);
    updateElapsedSeconds(state, services);
    showDueCredit(state, services);
    // At least, not exactly: a frame slow enough to step over the end
    // second would otherwise fly on until a key came. At the normal frame
    // rate the first frame past the moment is the one that equals it.
    if (state.elapsedSeconds >= kSwarmEnd) return SwarmFrameResult::EndedByTime;
    services.copyPage(workPage, shownPage);
    services.clearPage();
    waitSeconds(state, services, 0.01f);
    if (services.keyWaiting()) return SwarmFrameResult::EndedByKey;
    return SwarmFrameResult::Presented;
}

void runSwarm(DemoState& state, ScreenServices& services) {
    services.markStage("swarm");
    setUpSwarm(state, services);
    while (swarmFrame(state, services) == SwarmFrameResult::Presented) {
    }
}

void showCredit(ScreenServices& services, int n) {
    const Credit& credit = kCredits.at(static_cast<std::size_t>(n - 1));
    services.locateText(kCreditRow, credit.column);
    // The background colour recolours every black pixel on the screen, which
    // is what turns the cleared work page light blue.
    services.setTextColour(credit.foreground, kLightBlue);
    services.printText(credit.text, true);
    services.markCredit(n);
}

std::string_view closingText() {
    return kClosingText;
}

std::string_view creditText(int n) {
    return n >= 1 && n <= kCreditCount ? kCredits[static_cast<std::size_t>(n - 1)].text
                                       : std::string_view{};
}

void showClosingMessage(DemoState& state, ScreenServices& services) {
    services.markStage("closing");
    // A change of pages brings the standard colours back: black again.
    services.setScreen(backdropPage, backdropPage);
    services.clearPage();
    services.locateText(kCreditRow, 8);
    services.setTextColour(kLightRed);
    services.printText(kClosingText, true);
    waitSeconds(state, services, 2.0f);
}

}  // namespace codedemo
