// The services every stage talks to: display, text, palette, timer,
// keyboard and random numbers, plus the few marks the trace needs. Stages
// see nothing else of the machine.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/frontend.h"
#include "machine/random.h"
#include "machine/run_log.h"

namespace codedemo {

class ScreenServices {
  public:
    ScreenServices(Display& display, Frontend& frontend, RunObserver& log);

    // Display. Drawing, copying, clearing and printing calls count as work.
    void setScreen(int activePage, int visualPage);
    void clearPage();
    void copyPage(int source, int destination);
    void setPixel(double x, double y, int colour) {
        display_.setPixel(x, y, colour);
        if (operations_ != nullptr) tell(OperationKind::setPixel, {x, y, double(colour)}, 3);
        work();
    }
    int readPixel(double x, double y) const { return display_.readPixel(x, y); }
    void drawLine(double x1, double y1, double x2, double y2, int colour);
    void fillArea(double x, double y, int colour);
    void locateText(int row, int column);
    void setTextColour(int foreground);
    void setTextColour(int foreground, int background);
    void printText(std::string_view text, bool endLine);
    void printNumber(float value);
    void writePaletteEntry(int index, int red, int green, int blue);

    // Each display operation made from now on is told to `observer` (none:
    // nobody is told, and the services do nothing more than the display's
    // work).
    void watchOperations(OperationObserver* observer) { operations_ = observer; }

    // Timer: seconds since midnight of the current tick, in hundredths.
    float readTimer();
    // Returns at the first tick whose reading is at least target, exactly as
    // polling readTimer would, but without burning the processor.
    void waitForReading(double target);

    // Keyboard: true, taking the key press, if one waits.
    bool keyWaiting() {
        if (!frontend_.keyMayWait() || !frontend_.takeKey()) return false;
        logKey();
        return true;
    }

    float randomUnit() { return random_.next(); }
    void seedRandom(double value);
    static int floorToInt(double x) {
        // For a non-negative value truncation is the floor, and far cheaper.
        if (x >= 0.0 && x < 2147483648.0) return static_cast<int>(x);
        const double f = std::floor(x);
        if (!(f >= -2147483648.0 && f <= 2147483647.0)) overflow();
        return static_cast<int>(f);
    }
    // Nearest, halves to even; outside -32768..32767 it is an Overflow fault.
    static int roundToInt(double x) {
        const double r = std::nearbyint(x);
        if (!(r >= -32768.0 && r <= 32767.0)) overflow();
        return static_cast<int>(r);
    }

    // Leaves the program: unwinds to its entry with the given status.
    [[noreturn]] void endProgram(int status = 0);

    // The error stop: the fault's message and "Hit any key to return to
    // system" on a shown page (and to the log), then a key, status 1.
    [[noreturn]] void errorStop(const std::string& message);

    // Marks for the trace.
    void markStage(std::string_view name);
    void markCaption(int n);
    void markCredit(int n);

    std::uint64_t randomDraws() const { return random_.draws(); }
    Random& random() { return random_; }

  private:
    [[noreturn]] static void overflow();
    void logKey();
    void tell(OperationKind kind, const std::array<double, 5>& numbers, int count,
              std::string_view text = {}, bool endLine = false);
    void work() {
        if (frontend_.countsWork()) frontend_.workDone();
    }
    double timeOfDay() { return frontend_.startTimeOfDay() + frontend_.now(); }

    Display& display_;
    Frontend& frontend_;
    RunObserver& log_;
    OperationObserver* operations_ = nullptr;
    Random random_;
    int lastCredit_ = 0;
};

}  // namespace codedemo
