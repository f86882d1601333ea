/*
 * Owns the recordings and an optional trace, and reports failure as soon as one of them has
 * failed; with no trace, only the recordings count.
 */
#include "outputs/output_set.h"

#include <algorithm>

namespace codedemo {

void OutputSet::add(std::unique_ptr<Recorder> recording) {
    recordings_.push_back(std::move(recording));
}

void OutputSet::setTrace(std::unique_ptr<TraceWriter> trace) {
    trace_ = std::move(trace);
}

bool OutputSet::failed() const {
    return (trace_ && trace_->failed()) || std::any_of(recordings_.begin(), recordings_.end(),
                                                       [](const auto& r) { return r->failed(); });
}

}  // namespace codedemo
