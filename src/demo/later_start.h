// What the outputs of a run shown from a later moment see. The trace holds
// the run's events from that moment on, at the run's own times, so that it
// lines up with a whole run's trace, the keys given and the moment asked
// for. The recordings begin at that moment: their first picture is the one
// visible then, at 0 s, and each later one comes as much earlier as the
// moment is late; they end as the run ends. Each is a view of the run in
// front of one output, added to the run's log in the output's place, so
// that the log's end completes and reports them as any other.
#pragma once

#include <memory>
#include <string_view>

#include "machine/display.h"
#include "machine/run_log.h"

namespace codedemo {

// The trace's view: the events from `from` (seconds since the run's start)
// on, and the end.
class EventsFrom : public RunObserver {
  public:
    EventsFrom(double from, RunObserver& to) : from_(from), to_(to) {}

    void stage(double t, std::string_view name) override;
    void caption(double t, int n) override;
    void credit(double t, int n) override;
    void key(double t) override;
    void wait(double t, double late) override;
    void errorStop(double t, std::string_view message) override;
    void picture(double t, int n, const Picture& picture) override;
    void end(double t, int status) override { to_.end(t, status); }

  private:
    bool shown(double t) const { return t >= from_; }

    double from_;
    RunObserver& to_;
};

// A recording's view: the pictures from `from` on, begun with the one
// visible then.
class RecordingFrom : public RunObserver {
  public:
    RecordingFrom(double from, RunObserver& to) : from_(from), to_(to) {}

    void picture(double t, int n, const Picture& picture) override;
    void end(double t, int status) override;

  private:
    // The recording's first picture: the one visible at the moment, unless
    // another comes at the moment itself.
    void begin(bool pictureAtTheMoment);

    double from_;
    RunObserver& to_;
    // The last picture before the moment, visible at it.
    std::unique_ptr<Picture> visible_;
    bool begun_ = false;
    int recorded_ = 0;
};

}  // namespace codedemo
