#include "finale/title.h"

#include <array>

#include "core/stage_clock.h"

namespace codedemo {

namespace {

constexpr int kTextForeground = -1;

struct ArtLine {
    int x1, y1, x2, y2, colour;
};

// Two jagged figures, each drawn twice one pixel apart for a two-pixel
// stroke. The last stroke of each copy of the right figure takes the text
// foreground, which the page selections have just made white.
constexpr std::array<ArtLine, 22> kLineArt{{
    {60, 10, 65, 60, kWhite},
    {65, 60, 40, 90, kWhite},
    {65, 60, 75, 95, kWhite},
    {75, 95, 95, 120, kWhite},
    {40, 90, 20, 110, kWhite},
    {40, 90, 50, 120, kWhite},
    {61, 10, 66, 60, kWhite},
    {66, 60, 41, 90, kWhite},
    {66, 60, 76, 95, kWhite},
    {76, 95, 96, 120, kWhite},
    {41, 90, 21, 110, kWhite},
    {41, 90, 51, 120, kWhite},
    {300, 30, 260, 70, kWhite},
    {260, 70, 270, 50, kWhite},
    {270, 50, 200, 100, kWhite},
    {280, 50, 300, 45, kWhite},
    {300, 45, 270, 80, kTextForeground},
    {301, 30, 261, 70, kWhite},
    {261, 70, 271, 50, kWhite},
    {271, 50, 201, 100, kWhite},
    {281, 50, 301, 45, kWhite},
    {301, 45, 271, 80, kTextForeground},
}};

// The shown page first, so the screen goes black before anything else happens.
void blankPages(ScreenServices& services) {
    services.setScreen(shownPage, shownPage);
    services.clearPage();
    services.setScreen(workPage, shownPage);
    services.clearPage();
    services.setScreen(backdropPage, shownPage);
    services.clearPage();
}

// Every picture gets the title printed afresh before it is shown, so the
// line art never appears without it.
void presentWithTitle(ScreenServices& services) {
    printTitle(services);
    services.copyPage(workPage, shownPage);
}

void showTitleAlone(ScreenServices& services) {
    services.clearPage();
    presentWithTitle(services);
}

void flashLineArt(ScreenServices& services) {
    services.copyPage(backdropPage, workPage);
    presentWithTitle(services);
}

}  // namespace

void drawLineArt(ScreenServices& services) {
    for (const ArtLine& line : kLineArt)
        services.drawLine(line.x1, line.y1, line.x2, line.y2, line.colour);
}

std::string_view titleText() {
    return "C O D E";
}

void printTitle(ScreenServices& services) {
    services.locateText(10, 16);
    services.setTextColour(kLightRed);
    services.printText(titleText(), true);
}

void runFinaleTitle(DemoState& state, ScreenServices& services) {
    services.markStage("finale");
    blankPages(services);
    drawLineArt(services);
    services.setScreen(workPage, shownPage);
    presentWithTitle(services);
    waitSeconds(state, services, 0.5f);
    flashLineArt(services);
    waitSeconds(state, services, 0.05f);
    showTitleAlone(services);
    waitSeconds(state, services, 0.5f);
    flashLineArt(services);
    waitSeconds(state, services, 0.05f);
    showTitleAlone(services);
    waitSeconds(state, services, 2.0f);
}

}  // namespace codedemo
