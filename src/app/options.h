// The command line: every option, checked before anything runs or is
// written.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace codedemo {

// What a --record file is written as, told by its extension.
enum class RecordingFormat { Gif, Mp4, WebM, Mkv };

struct Recording {
    std::string path;
    RecordingFormat format = RecordingFormat::Gif;
};

// A recording's stored size in pixels.
struct RecordSize {
    int width = 0, height = 0;
    bool operator==(const RecordSize&) const = default;
};

// The size of a recording when no --record-size is given: 1600x1200 for the
// videos that browsers play (each display pixel 5 wide and 6 high: crisp,
// and 4:3 with square pixels), the display's own 320x200 for the GIF, the
// lossless video and the frames.
RecordSize defaultRecordSize(RecordingFormat format);
inline constexpr RecordSize kDisplaySize{320, 200};

// How the window and the recordings draw each picture: its pixels exactly,
// or as a cathode-ray monitor showed them.
enum class Look { exact, crt };

struct AppOptions {
    bool headless = false;
    std::optional<double> seed;
    std::vector<double> keyTimes;
    double startTime = 43200.0;
    std::optional<double> startAt;  // seconds since the start
    double workCostMicroseconds = 0.0;
    std::string tracePath;  // "-" for standard output
    std::string framesDir;
    std::vector<Recording> recordings;     // one file each
    std::optional<RecordSize> recordSize;  // for every recording and the frames
    bool fullscreen = false;
    int scale = 0;  // 0: the default size
    bool squarePixels = false;
    bool loop = false;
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
