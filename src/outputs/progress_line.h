// A one-line progress indicator for long headless renders: shown on a
// terminal once the run has taken a second of real time.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "machine/run_log.h"

namespace codedemo {

class ProgressLine : public RunObserver {
  public:
    using Clock = std::chrono::steady_clock;

    // Short renders finish before the line would be of any use: it appears
    // only once `showAfter` of real time has passed.
    explicit ProgressLine(std::FILE* out, Clock::duration showAfter = std::chrono::seconds(1))
        : out_(out), showAfter_(showAfter), started_(Clock::now()) {}

    void stage(double t, std::string_view name) override {
        stage_ = name;
        update(t, true);  // a new stage is always worth showing
    }
    void picture(double t, int /*n*/, const Picture& /*picture*/) override { update(t, false); }
    void end(double t, int status) override;

  private:
    void update(double t, bool force);

    std::FILE* out_;
    Clock::duration showAfter_;
    Clock::time_point started_;
    Clock::time_point lastShown_{};
    std::string stage_ = "start";
    bool shown_ = false;
};

}  // namespace codedemo
