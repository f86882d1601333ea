#include "opening/progress.h"

namespace codedemo {

void showProgress(const DemoState& state, ScreenServices& services) {
    // Composed out of sight and copied whole, so the count never flickers.
    services.setScreen(workPage, shownPage);
    services.clearPage();
    services.locateText(10, 14);
    services.printText("Please Wait ", false);
    services.printNumber(state.progressPercent);
    services.printText("%", true);
    services.locateText(20, 1);
    services.printText("If countup is slowerer, press 'alt'", true);
    services.printText("(win bug?\xA8)", true);
    services.copyPage(workPage, shownPage);
    services.setScreen(backdropPage, shownPage);
}

}  // namespace codedemo
