// The command line: one table row per option, which the parser, the help,
// the refusals and the page's parameters all read; every option is checked
// before anything runs or is written.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/recording_format.h"

namespace codedemo {

struct Recording {
    std::string path;
    RecordingFormat format = RecordingFormat::Gif;
};

// How the window and the recordings draw each picture: its pixels exactly,
// or as a cathode-ray monitor showed them.
enum class Look { exact, crt };

// What the window and the recordings show: the plain picture, or the
// making-of view (the pages, the palette and the drawing calls beside it).
enum class View { picture, pages };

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
    std::optional<int> recordRate;         // frames a second, for every video
    Look look = Look::exact;
    View view = View::picture;
    double speed = 1.0;  // the demo's clock against real time, in the window
    bool loop = false;
    bool checksums = false;  // beside each archive recording
    bool fullscreen = false;
    int scale = 0;  // 0: the default size
    bool squarePixels = false;
};

// The ways of running an option may belong to.
struct RunModes {
    bool window = false, headless = false;
};

// A bad command line: one line saying what is wrong (exit status 2).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The numbers an option takes (each number of its value: both sides of a
// size, every time of a list), as FFmpeg's option tables hold them: what
// the parser accepts, the help and the refusals say, and the README's
// check looks for, all from here.
struct Bounds {
    double least = 0;
    double most = std::numeric_limits<double>::infinity();  // infinite: no upper bound
    bool mostTaken = true;                                  // false: only below `most`
    bool whole = false;                                     // digits only
};

struct OptionRow {
    // encoderSettings: for the measuring scripts, which set the program's
    // videos beside other encoders given the same settings; kept out of
    // the help.
    enum class Kind { setting, help, version, encoderSettings };
    // How a second one is taken: refused, added to the first (--keys), or
    // one more of what it makes (--record: one file each).
    enum class Repeats { no, joins, each };

    std::string_view name{};   // "--seed"
    std::string_view value{};  // as the help names it; empty: a flag
    std::optional<Bounds> bounds{};
    // What the value must be, as a refusal says it ({...} as in the help).
    std::string_view takes{};
    RunModes runs{true, true};
    // Empty: the page has none; "#t": the address's fragment holds it.
    std::string_view pageParameter{};
    RunModes pageRuns{};               // headless: with the page's `headless`
    Repeats repeats = Repeats::no;
    // The help's words; {range} stands for the bounds' words, and {kinds},
    // {even}, {largest}, {sizes}, {rates}, {extensions} and {videos} for
    // what the format table says.
    std::string_view help{};
    Kind kind = Kind::setting;
    // Takes one value (empty for a flag) into the options; throws UsageError.
    void (*take)(const OptionRow& row, const std::string& value, AppOptions& options) = nullptr;
    // What it asks of the other options, once all are taken; may be null.
    void (*check)(const AppOptions& options) = nullptr;
};

std::span<const OptionRow> optionTable();

// A row's text (its help, what it takes) with its bounds' words and the
// format table's facts filled in.
std::string filledIn(const OptionRow& row, std::string_view text);

// The bounds' words: "from 1 to 64", "0 <= S < 86400", "0 or more".
std::string rangeWords(const OptionRow& row);

// What parsing decided: run, or print text (help, version) and exit 0.
struct ParseOutcome {
    AppOptions options;
    std::optional<std::string> printAndExit;
    // Print each video format's encoder settings (which the video module
    // holds) and exit 0.
    bool printEncoderSettings = false;
};

// The page follows the program's rules with its own columns: the options it
// takes, each given once.
enum class CommandSource { commandLine, page };

ParseOutcome parseCommandLine(const std::vector<std::string>& args,
                              CommandSource source = CommandSource::commandLine);

// The line a refused command line is answered with (without its newline).
std::string refusalLine(const UsageError& error);

}  // namespace codedemo
