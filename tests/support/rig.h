// A whole headless machine for tests: display, virtual clock, key script,
// scripted or seeded random numbers, services and demo state, with every
// trace event kept for inspection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/demo_state.h"
#include "frontends/headless/headless_machine.h"
#include "machine/run_log.h"

namespace codedemo::testing {

struct LoggedEvent {
    double t = 0;
    std::string kind;  // "stage", "caption", "credit", "key", "picture", "end"
    std::string name;  // stage name
    int n = 0;         // caption, credit or picture number; end status
};

class EventRecorder : public RunObserver {
  public:
    void stage(double t, std::string_view name) override {
        events.push_back({t, "stage", std::string(name), 0});
    }
    void caption(double t, int n) override { events.push_back({t, "caption", "", n}); }
    void credit(double t, int n) override { events.push_back({t, "credit", "", n}); }
    void key(double t) override { events.push_back({t, "key", "", 0}); }
    void picture(double t, int n, const Picture& p) override {
        events.push_back({t, "picture", "", n});
        pictures.push_back(std::make_unique<Picture>(p));
    }
    void end(double t, int status) override { events.push_back({t, "end", "", status}); }

    std::vector<LoggedEvent> of(const std::string& kind) const {
        std::vector<LoggedEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    std::vector<LoggedEvent> events;
    std::vector<std::unique_ptr<Picture>> pictures;  // in picture order
};

// Its log is the recorder.
struct Rig : HeadlessMachineWithLog<EventRecorder> {
    using HeadlessMachineWithLog::HeadlessMachineWithLog;
    DemoState state;
};

}  // namespace codedemo::testing
