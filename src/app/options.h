// The command line: every option, checked before anything runs or is
// written.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace codedemo {

// How the window and the recordings draw each picture: its pixels exactly,
// or as a cathode-ray monitor showed them.
enum class Look { exact, crt };

struct AppOptions {
    bool headless = false;
    std::optional<double> seed;
    std::vector<double> keyTimes;
    double startTime = 43200.0;
    double workCostMicroseconds = 0.0;
    std::string tracePath;  // "-" for standard output
    std::string framesDir;
    std::string recordPath;  // animated GIF
    bool fullscreen = false;
    int scale = 0;  // 0: the default size
    bool squarePixels = false;
    Look look = Look::exact;
};

// What parsing decided: run, or print text (help, version) and exit 0.
struct ParseOutcome {
    AppOptions options;
    std::optional<std::string> printAndExit;
};

// A bad command line: one line saying what is wrong (exit status 2).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

ParseOutcome parseCommandLine(const std::vector<std::string>& args);

// The line a refused command line is answered with (without its newline).
std::string refusalLine(const UsageError& error);

}  // namespace codedemo
