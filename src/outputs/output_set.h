// The run's outputs together: the recordings and the trace, owned here and
// ended by the run's log (machine/run_log.h) in the order they are added to
// it: the recordings first, then the trace, once the others' fate is known,
// so that its end line carries the status the program exits with.
#pragma once

#include <memory>
#include <vector>

#include "outputs/recorder.h"
#include "outputs/trace_writer.h"

namespace codedemo {

class OutputSet {
  public:
    void add(std::unique_ptr<Recorder> recording);
    void setTrace(std::unique_ptr<TraceWriter> trace);

    bool empty() const { return !trace_ && recordings_.empty(); }
    // Whether any output failed already: nothing after could be kept.
    bool failed() const;

    // In the order they were added.
    const std::vector<std::unique_ptr<Recorder>>& recordings() const { return recordings_; }
    TraceWriter* trace() const { return trace_.get(); }

  private:
    std::vector<std::unique_ptr<Recorder>> recordings_;
    std::unique_ptr<TraceWriter> trace_;
};

}  // namespace codedemo
