// What the making-of view tells of a run beside its pages: the stage, the
// clock at the last picture, and what the display operations since the
// picture before did, by kind. Kept only by a run that someone shows it
// to: the services tell it each operation, the run's log each picture.
//
// It can also keep the run's drawing as it went (every operation, picture
// and stage, with the display, the record and the picture as they stood
// every so often), so that a viewer stepping through the operations can go
// back to any of the recent ones, across pictures: the moment is made again
// by replaying the operations from the nearest such point on copies. It is
// the run's own drawing that is replayed, not the demo: a run in real time
// made what it made at the moments its clock gave, and only its own
// operations say what the viewer saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/picture.h"
#include "machine/run_log.h"

namespace codedemo {

struct DrawnMoment;

class DrawingRecord : public RunObserver, public OperationObserver {
  public:
    // A run begins on `display` (which outlives it or the next watch): what
    // an earlier run left is forgotten.
    void watch(const Display& display);
    // The display watched; only after watch().
    const Display& display() const { return *display_; }

    void operation(const DisplayOperation& operation) override;
    void stage(double t, std::string_view name) override;
    void picture(double t, int n, const Picture& picture) override;

    // The stage under way ("" before the first).
    const std::string& stageName() const { return now_.stage; }
    // The last picture's number and time (0 before the first).
    int pictureNumber() const { return now_.pictureNumber; }
    double pictureTime() const { return now_.pictureTime; }
    // The operations that made the last picture: those since the one before.
    const OperationCounts& lastFrame() const { return now_.lastFrame; }
    // Operations made since the last picture, and since the run began.
    const OperationCounts& sinceLastPicture() const { return now_.current; }
    std::uint64_t operationCount() const { return now_.total; }
    // The operation made last, and whether there was one.
    const DisplayOperation& lastOperation() const { return now_.last; }
    bool anyOperation() const { return now_.total > 0; }

    // The run's drawing is kept from now on (and from each run's start), up
    // to kHistoryBytes, the oldest part forgotten first, `monitor` being
    // the picture the monitor shows now; or no more is kept.
    void keepHistory(bool keep, const Picture& monitor);
    // The fewest operations a kept moment can have been made after
    // (operationCount() when nothing is kept).
    std::uint64_t earliestMoment() const;
    // The moment right after the run's `count`th operation (before any
    // picture or stage that came after it), made again in `out`; false
    // when it is not kept. `count` 0 is the run's start.
    bool replayMoment(std::uint64_t count, DrawnMoment& out) const;

    // Over a hundred thousand operations: more than a hundred of the show's
    // frames, far more than a viewer steps back through one by one.
    static constexpr std::size_t kHistoryBytes = std::size_t{16} << 20;

  private:
    // What the view reads, as it stands at a moment.
    struct State {
        std::string stage;
        int pictureNumber = 0;
        double pictureTime = 0;
        OperationCounts lastFrame{};
        OperationCounts current{};
        std::uint64_t total = 0;
        DisplayOperation last;
    };
    struct PictureMark {
        double t = 0;
        int n = 0;
    };
    struct StageMark {
        double t = 0;
        std::string name;
    };
    using Event = std::variant<DisplayOperation, PictureMark, StageMark>;
    // A stretch of the run: how it stood at the stretch's start, and what
    // happened in it.
    struct Stretch {
        std::unique_ptr<Display> display;
        State state;
        Picture monitor;
        std::vector<Event> events;
        std::size_t operations = 0;
        int pictures = 0;
    };
    // A stretch is closed once it holds this many operations or pictures: a
    // replay goes through no more than that, a few milliseconds.
    static constexpr std::size_t kStretchOperations = 16384;
    static constexpr int kStretchPictures = 256;

    void beginStretch(const Picture& monitor);
    void keep(Event event);
    static std::size_t bytesOf(const Stretch& stretch);

    const Display* display_ = nullptr;
    State now_;
    bool keep_ = false;
    // While kept: the picture the monitor shows, for a stretch begun
    // between pictures.
    std::unique_ptr<Picture> shown_;
    std::deque<Stretch> history_;
    std::size_t historyBytes_ = 0;
};

// A moment of a run made again from its drawing record: the display, the
// record as it stood then (watching that display) and the picture the
// monitor showed.
struct DrawnMoment {
    Display display;
    DrawingRecord record;
    Picture monitor;
};

}  // namespace codedemo
