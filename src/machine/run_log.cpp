/*
 * Ends a run for its observers in turn, folding each failure they throw into the status the later
 * ones are told.
 */
#include "machine/run_log.h"

#include <algorithm>
#include <csignal>

namespace codedemo {

int statusAfter(int status, const std::vector<OutputFailure>& failures) {
    if (!std::all_of(failures.begin(), failures.end(),
                     [](const OutputFailure& f) { return f.readerGone(); }))
        return kOutputFailed;
    if (!failures.empty() && status == 0) return 128 + SIGPIPE;
    return status;
}

void RunLog::end(double t, int status) {
    if (endStatus_) return;
    for (auto* o : observers_) {
        try {
            o->end(t, statusAfter(status, failures_));
        } catch (const OutputFailure& failure) {
            failures_.push_back(failure);
        }
    }
    // Worked out again, since the last observer's own failure comes after the status it was told.
    endStatus_ = statusAfter(status, failures_);
}

}  // namespace codedemo
