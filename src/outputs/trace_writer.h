// The trace: one JSON object per line for every event of the run.
#pragma once

#include <string>

#include "files/output_file.h"
#include "machine/run_log.h"

namespace codedemo {

class TraceWriter : public RunObserver {
  public:
    // Writes to a file completed at the end (its temporary removed when the
    // run never ends); throws OutputFailure, or ProgramEnd when interrupted
    // while a pipe at target waits for its reader.
    explicit TraceWriter(const std::string& target, InterruptFlag* interrupt = nullptr);
    // Writes to standard output, line by line as the run goes for a reader
    // following it; not live, in large pieces, for one that reads it only
    // after the run.
    explicit TraceWriter(OutputFile::StandardOutput, bool live = true);

    void stage(double t, std::string_view name) override;
    void caption(double t, int n) override;
    void credit(double t, int n) override;
    void key(double t) override;
    void wait(double t, double late) override;
    void picture(double t, int n, const Picture& picture) override;
    // Writes the end line and completes the file; throws OutputFailure when
    // any line could not be written.
    void end(double t, int status) override;
    bool failed() const { return !file_.ok(); }

  private:
    void line(double t, const char* event, const std::string& rest);

    OutputFile file_;
    bool live_ = false;
};

}  // namespace codedemo
