/*
 * Turns a recorded display operation into a line of text, or back into the Display call it stands
 * for. Both paths choose by kind, which also fixes what each slot of the numbers array means, so a
 * new kind needs a case in the name switch and in replay. No state is kept here: DrawingRecord
 * replays its kept operations in order on a copied display, and each call builds on what the
 * earlier ones left there.
 */
#include "machine/display_operation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/display.h"

namespace codedemo {

const char* operationKindName(OperationKind kind) {
    switch (kind) {
        case OperationKind::setScreen:
            return "setScreen";
        case OperationKind::clearPage:
            return "clearPage";
        case OperationKind::copyPage:
            return "copyPage";
        case OperationKind::setPixel:
            return "setPixel";
        case OperationKind::drawLine:
            return "drawLine";
        case OperationKind::fillArea:
            return "fillArea";
        case OperationKind::locateText:
            return "locateText";
        case OperationKind::setTextColour:
            return "setTextColour";
        case OperationKind::printText:
            return "printText";
        case OperationKind::printNumber:
            return "printNumber";
        case OperationKind::writePaletteEntry:
            return "writePaletteEntry";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

namespace {

// The shortest text that reads back as the same double: whole values
// without a point, as the stages mostly pass them.
std::string numberText(double value) {
    // (The browser's C++ library has no to_chars for doubles.)
    char text[32];
    // Below 1e15 a double holds whole numbers exactly, so no digit is lost; infinities fail the
    // bound and NaN the equality, and both go on to the loop.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    // Most come from the stages' single-precision values: the digits that
    // make that float again, as the stage's own arithmetic knew it.
    const bool single = static_cast<double>(static_cast<float>(value)) == value;
    // The float 0.1 arrives as 0.10000000149...; one digit gives "0.1", which reads back as the
    // same float, so the loop stops there. Seventeen digits are enough for any double, and that
    // limit also ends the loop for NaN, which equals nothing.
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        const double back = std::strtod(text, nullptr);
        if (digits == 17 ||
            (single ? static_cast<float>(back) == static_cast<float>(value) : back == value))
            return text;
    }
}

}  // namespace

std::string operationName(const DisplayOperation& operation) {
    std::string name = operationKindName(operation.kind);
    if (operation.kind == OperationKind::printText) {
        name += " \"" + operation.text + "\"";
        if (operation.endLine) name += " endLine";
        return name;
    }
    for (int i = 0; i < operation.numberCount; ++i)
        name += " " + numberText(operation.numbers[static_cast<std::size_t>(i)]);
    return name;
}

void replay(Display& display, const DisplayOperation& operation) {
    const auto& n = operation.numbers;
    // Integer arguments were widened to double, so the cast gives them back unchanged.
    const auto whole = [&](std::size_t i) { return static_cast<int>(n[i]); };
    switch (operation.kind) {
        case OperationKind::setScreen:
            display.setScreen(whole(0), whole(1));
            return;
        case OperationKind::clearPage:
            display.clearPage();
            return;
        case OperationKind::copyPage:
            display.copyPage(whole(0), whole(1));
            return;
        case OperationKind::setPixel:
            display.setPixel(n[0], n[1], whole(2));
            return;
        case OperationKind::drawLine:
            // The ends go on as doubles because drawLine rounds them itself: 12.7 becomes 13
            // there, but a cast here would make it 12.
            display.drawLine(n[0], n[1], n[2], n[3], whole(4));
            return;
        case OperationKind::fillArea:
            display.fillArea(n[0], n[1], whole(2));
            return;
        case OperationKind::locateText:
            display.locateText(whole(0), whole(1));
            return;
        case OperationKind::setTextColour:
            // The count tells the two forms apart; an unused slot holds 0, which would otherwise
            // pass for a second colour.
            if (operation.numberCount == 1)
                display.setTextColour(whole(0));
            else
                display.setTextColour(whole(0), whole(1));
            return;
        case OperationKind::printText:
            display.printText(operation.text, operation.endLine);
            return;
        case OperationKind::printNumber:
            display.printNumber(static_cast<float>(n[0]));
            return;
        case OperationKind::writePaletteEntry:
            display.writePaletteEntry(whole(0), whole(1), whole(2), whole(3));
            return;
    }
}

}  // namespace codedemo
