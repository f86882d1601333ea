// What happens during a run, as seen from outside: stages, captions,
// credits, keys taken, pictures recorded and the end. The trace, the PNG
// frames, the GIF and the progress line are all observers of this one log.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "machine/display.h"
#include "machine/output_failure.h"

namespace codedemo {

class RunObserver {
  public:
    virtual ~RunObserver() = default;
    // t is emulated seconds since the start of the run.
    virtual void stage(double /*t*/, std::string_view /*name*/) {}
    virtual void caption(double /*t*/, int /*n*/) {}
    virtual void credit(double /*t*/, int /*n*/) {}
    virtual void key(double /*t*/) {}
    // A wait ended at t, `late` seconds after the tick it waited for began.
    virtual void wait(double /*t*/, double /*late*/) {}
    // The error stop began with this fault's message.
    virtual void errorStop(double /*t*/, std::string_view /*message*/) {}
    // Picture n (1, 2, ...) became visible at refresh instant t.
    virtual void picture(double /*t*/, int /*n*/, const Picture& /*picture*/) {}
    // The run is over at t; outputs are completed here (also on an
    // interrupted run, with its status). An output that cannot be
    // completed throws its OutputFailure; an earlier file then stays.
    virtual void end(double /*t*/, int /*status*/) {}
};

class RunLog : public RunObserver {
  public:
    void add(RunObserver& observer) { observers_.push_back(&observer); }

    void stage(double t, std::string_view name) override {
        for (auto* o : observers_) o->stage(t, name);
    }
    void caption(double t, int n) override {
        for (auto* o : observers_) o->caption(t, n);
    }
    void credit(double t, int n) override {
        for (auto* o : observers_) o->credit(t, n);
    }
    void key(double t) override {
        for (auto* o : observers_) o->key(t);
    }
    void wait(double t, double late) override {
        for (auto* o : observers_) o->wait(t, late);
    }
    void errorStop(double t, std::string_view message) override {
        for (auto* o : observers_) o->errorStop(t, message);
    }
    void picture(double t, int n, const Picture& p) override {
        for (auto* o : observers_) o->picture(t, n, p);
    }
    // The one place a run's end fans out: every observer is ended, in the
    // order added, even after another failed, and each is told the status
    // that the failures before it make of the run's, so that the trace,
    // added last, ends with the status the program exits with. Throws
    // nothing of theirs; a second end changes nothing.
    void end(double t, int status) override;

    // After the end: what failed, in the order the observers were ended,
    // and the status the run ends with.
    const std::vector<OutputFailure>& failures() const { return failures_; }
    std::optional<int> endStatus() const { return endStatus_; }

  private:
    std::vector<RunObserver*> observers_;
    std::vector<OutputFailure> failures_;
    std::optional<int> endStatus_;
};

// The status a run ends with once these outputs failed: kOutputFailed for
// any failure but a reader that closed its pipe, which wants no more and
// gets the status of the signal that says so.
int statusAfter(int status, const std::vector<OutputFailure>& failures);

}  // namespace codedemo
