// The error stop's message on a stream (standard error), beside the one the
// viewer sees on the screen, so that a stop is never silent in a log.
#pragma once

#include <cstdio>
#include <string>

#include "machine/run_log.h"

namespace codedemo {

class FaultReport : public RunObserver {
  public:
    explicit FaultReport(std::FILE* out) : out_(out) {}
    void errorStop(double /*t*/, std::string_view message) override {
        std::fprintf(out_, "codedemo: %s\n", std::string(message).c_str());
        std::fflush(out_);
    }

  private:
    std::FILE* out_;
};

}  // namespace codedemo
