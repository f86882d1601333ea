// The run's outputs together: the recordings and the trace. Every output is
// completed when the run ends, even when another fails, and the trace last,
// once the others' fate is known, so that its end line carries the status
// the program exits with.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "files/output_file.h"
#include "machine/run_log.h"
#include "outputs/recorder.h"
#include "outputs/trace_writer.h"

namespace codedemo {

// The status of a run whose output failed: the same as for an output
// refused before the run.
inline constexpr int kOutputFailed = 2;

// The status a run ends with once these outputs failed: kOutputFailed for
// any failure but a reader that closed its pipe, which wants no more and
// gets the status of the signal that says so.
int statusAfter(int status, const std::vector<WriteError>& failures);

class OutputSet : public RunObserver {
  public:
    // Outputs are completed in the order they were added.
    void add(std::unique_ptr<Recorder> recording);
    void setTrace(std::unique_ptr<TraceWriter> trace);

    bool empty() const { return !trace_ && recordings_.empty(); }
    // Whether any output failed already: nothing after could be kept.
    bool failed() const;

    void stage(double t, std::string_view name) override;
    void caption(double t, int n) override;
    void credit(double t, int n) override;
    void key(double t) override;
    void wait(double t, double late) override;
    void errorStop(double t, std::string_view message) override;
    void picture(double t, int n, const Picture& picture) override;
    // Completes every output; throws nothing of theirs: each failure is
    // kept, in the order the outputs were completed.
    void end(double t, int status) override;

    // After the end: what failed, and the status the run ends with.
    const std::vector<WriteError>& failures() const { return failures_; }
    std::optional<int> endStatus() const { return endStatus_; }

  private:
    void complete(RunObserver& output, double t, int status);

    std::vector<std::unique_ptr<Recorder>> recordings_;
    std::unique_ptr<TraceWriter> trace_;
    std::vector<WriteError> failures_;
    std::optional<int> endStatus_;
};

}  // namespace codedemo
