// The trace: one JSON object per line for every event of the run.
#pragma once

#include <cstdio>
#include <string>

#include "machine/run_log.h"

namespace codedemo {

class TraceWriter : public RunObserver {
  public:
    // Writes to an open stream; the caller owns it and flushes or closes it.
    explicit TraceWriter(std::FILE* out) : out_(out) {}

    void stage(double t, std::string_view name) override;
    void caption(double t, int n) override;
    void credit(double t, int n) override;
    void key(double t) override;
    void wait(double t, double late) override;
    void picture(double t, int n, const Picture& picture) override;
    void end(double t, int status) override;

  private:
    void line(double t, const char* event, const std::string& rest);

    std::FILE* out_;
};

}  // namespace codedemo
