#include "machine/services.h"

#include <cmath>

#include "machine/fault.h"
#include "machine/pc_clock.h"

namespace codedemo {

namespace {

// About 30,000 years of seconds: far beyond any run, well inside the tick
// arithmetic.
constexpr double kLongestWait = 1e12;

}  // namespace

ScreenServices::ScreenServices(Display& display, Frontend& frontend, RunObserver& log)
    : display_(display), frontend_(frontend), log_(log) {}

void ScreenServices::setScreen(int activePage, int visualPage) {
    display_.setScreen(activePage, visualPage);
    if (operations_ != nullptr)
        tell(OperationKind::setScreen, {double(activePage), double(visualPage)}, 2);
}

void ScreenServices::clearPage() {
    display_.clearPage();
    if (operations_ != nullptr) tell(OperationKind::clearPage, {}, 0);
    work();
}

void ScreenServices::copyPage(int source, int destination) {
    display_.copyPage(source, destination);
    if (operations_ != nullptr)
        tell(OperationKind::copyPage, {double(source), double(destination)}, 2);
    work();
}

void ScreenServices::drawLine(double x1, double y1, double x2, double y2, int colour) {
    display_.drawLine(x1, y1, x2, y2, colour);
    if (operations_ != nullptr) tell(OperationKind::drawLine, {x1, y1, x2, y2, double(colour)}, 5);
    work();
}

void ScreenServices::fillArea(double x, double y, int colour) {
    display_.fillArea(x, y, colour);
    if (operations_ != nullptr) tell(OperationKind::fillArea, {x, y, double(colour)}, 3);
    work();
}

void ScreenServices::locateText(int row, int column) {
    display_.locateText(row, column);
    if (operations_ != nullptr) tell(OperationKind::locateText, {double(row), double(column)}, 2);
}

void ScreenServices::setTextColour(int foreground) {
    display_.setTextColour(foreground);
    if (operations_ != nullptr) tell(OperationKind::setTextColour, {double(foreground)}, 1);
}

void ScreenServices::setTextColour(int foreground, int background) {
    display_.setTextColour(foreground, background);
    if (operations_ != nullptr)
        tell(OperationKind::setTextColour, {double(foreground), double(background)}, 2);
}

void ScreenServices::printText(std::string_view text, bool endLine) {
    display_.printText(text, endLine);
    if (operations_ != nullptr) tell(OperationKind::printText, {}, 0, text, endLine);
    work();
}

void ScreenServices::printNumber(float value) {
    display_.printNumber(value);
    if (operations_ != nullptr) tell(OperationKind::printNumber, {double(value)}, 1);
    work();
}

void ScreenServices::writePaletteEntry(int index, int red, int green, int blue) {
    display_.writePaletteEntry(index, red, green, blue);
    if (operations_ != nullptr)
        tell(OperationKind::writePaletteEntry,
             {double(index), double(red), double(green), double(blue)}, 4);
}

void ScreenServices::tell(OperationKind kind, const std::array<double, 5>& numbers, int count,
                          std::string_view text, bool endLine) {
    DisplayOperation operation{kind, numbers, count, std::string(text), endLine};
    operations_->operation(operation);
}

float ScreenServices::readTimer() {
    return timerReading(tickAt(timeOfDay()));
}

void ScreenServices::waitForReading(double target) {
    // No reading ever reaches a target past the clock's range (or NaN): the
    // wait could never end, as a period program's sum would have overflowed.
    if (!(target < kLongestWait)) throw Fault(kOverflow);
    const double start = frontend_.startTimeOfDay();
    double due = frontend_.now();
    for (;;) {
        std::int64_t now = tickAt(start + frontend_.now());
        if (static_cast<double>(timerReading(now)) >= target) break;
        std::int64_t dueTick = firstTickReaching(target, now);
        // The run's clock counts from its start; step to the first instant
        // that the time of day places inside the due tick.
        due = tickStart(dueTick) - start;
        while (tickAt(start + due) < dueTick) due = std::nextafter(due, INFINITY);
        frontend_.waitUntil(due);
    }
    // How late the wait ended, as the program itself sees it.
    double ended = frontend_.now();
    log_.wait(ended, ended - due);
}

void ScreenServices::logKey() {
    log_.key(frontend_.now());
}

void ScreenServices::seedRandom(double value) {
    random_.seed(value);
}

void ScreenServices::overflow() {
    throw Fault(kOverflow);
}

void ScreenServices::endProgram(int status) {
    throw ProgramEnd{status};
}

void ScreenServices::errorStop(const std::string& message) {
    // The message must land on the page being shown: a stop reported on a
    // hidden page would leave the viewer looking at a frozen picture.
    int page = display_.modeEntered() ? display_.visualPage() : 0;
    display_.setScreen(page, page);
    display_.printText(message, true);
    display_.printText(kReturnToSystem, true);
    log_.errorStop(frontend_.now(), message);
    frontend_.waitForKey();
    throw ProgramEnd{1};
}

void ScreenServices::markStage(std::string_view name) {
    log_.stage(frontend_.now(), name);
}

void ScreenServices::markCaption(int n) {
    log_.caption(frontend_.now(), n);
}

void ScreenServices::markCredit(int n) {
    // A credit is printed into every frame of its second; it appears once.
    if (n == lastCredit_) return;
    lastCredit_ = n;
    log_.credit(frontend_.now(), n);
}

}  // namespace codedemo
