// A one-line progress indicator for long headless renders: shown on a
// terminal once the run has taken a second of real time.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/run_log.h"

namespace codedemo {

class ProgressLine : public RunObserver {
  public:
    explicit ProgressLine(std::FILE* out) : out_(out), started_(Clock::now()) {}

    void stage(double t, std::string_view name) override {
        stage_ = name;
        update(t);
    }
    void picture(double t, int /*n*/, const Picture& /*picture*/) override { update(t); }
    void end(double t, int status) override;

  private:
    using Clock = std::chrono::steady_clock;
    void update(double t);

    std::FILE* out_;
    Clock::time_point started_;
    Clock::time_point lastShown_{};
    std::string stage_ = "start";
    bool shown_ = false;
};

}  // namespace codedemo
