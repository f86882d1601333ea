// What the outputs of a run shown from a later moment see. The trace holds
// the run's events from that moment on, at the run's own times, so that it
// lines up with a whole run's trace, the keys given and the moment asked
// for. The recordings begin at that moment: their first picture is the one
// visible then, at 0 s, and each later one comes as much earlier as the
// moment is late; they end as the run ends.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "machine/display.h"
#include "machine/run_log.h"

namespace codedemo {

class LaterStart : public RunObserver {
  public:
    // `from`: seconds since the run's start.
    explicit LaterStart(double from);

    // Where the trace goes, and where the recordings go.
    RunLog& events() { return events_; }
    RunLog& recordings() { return recordings_; }

    void stage(double t, std::string_view name) override;
    void caption(double t, int n) override;
    void credit(double t, int n) override;
    void key(double t) override;
    void wait(double t, double late) override;
    void errorStop(double t, std::string_view message) override;
    void picture(double t, int n, const Picture& picture) override;
    // The recordings are ended first, then the events, with the status
    // that `traceStatus` makes of the run's (by default the run's own):
    // so the trace's end can tell of a recording that failed. Both are
    // ended even when one fails; the first failure is thrown.
    void end(double t, int status) override;
    void setTraceStatus(std::function<int(int)> traceStatus) {
        traceStatus_ = std::move(traceStatus);
    }

  private:
    bool shown(double t) const { return t >= from_; }
    // The recordings' first picture: the one visible at the moment, unless
    // another comes at the moment itself.
    void beginRecordings(bool pictureAtTheMoment);

    double from_;
    RunLog events_;
    RunLog recordings_;
    // The last picture before the moment, visible at it.
    std::unique_ptr<Picture> visible_;
    bool begun_ = false;
    int recorded_ = 0;
    std::function<int(int)> traceStatus_;
};

}  // namespace codedemo
