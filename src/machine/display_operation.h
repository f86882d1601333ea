// Each display operation a stage makes, as it made it: which service and
// with what arguments. The making-of view counts them per frame, names the
// one just made while the viewer steps through them, and replays a frame's
// operations to step back. Nobody is told of them unless someone listens.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace codedemo {

class Display;

// In the order the making-of view lists them.
enum class OperationKind {
    setScreen,
    clearPage,
    copyPage,
    setPixel,
    drawLine,
    fillArea,
    locateText,
    setTextColour,
    printText,
    printNumber,
    writePaletteEntry,
};
constexpr int kOperationKindCount = 11;

// The service's name as the stages call it: "drawLine".
const char* operationKindName(OperationKind kind);

struct DisplayOperation {
    OperationKind kind = OperationKind::setScreen;
    // The numbers in the call's order, as the stage passed them.
    std::array<double, 5> numbers{};
    int numberCount = 0;
    // printText's text and line end.
    std::string text;
    bool endLine = false;
};

// "drawLine 12 40 88 40 15", "copyPage 0 1", "printText \"Please Wait\"".
std::string operationName(const DisplayOperation& operation);

// Makes the operation again on a display, exactly as the service made it;
// a refused one throws its Fault as it did then.
void replay(Display& display, const DisplayOperation& operation);

class OperationObserver {
  public:
    virtual ~OperationObserver() = default;
    // Called once the operation has been made.
    virtual void operation(const DisplayOperation& operation) = 0;
};

// How many operations of each kind.
using OperationCounts = std::array<int, kOperationKindCount>;

inline std::size_t indexOf(OperationKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace codedemo
