/*
 * Hands the pictures of a run to the trace and to every recording, and its other events to the
 * trace alone, if there is one. At the end the recordings are completed first and their failures
 * turned into the status that the trace is given. The trace may then fail in turn, so the final
 * status is worked out once more.
 */
#include "outputs/output_set.h"

#include <algorithm>
#include <csignal>

namespace codedemo {

int statusAfter(int status, const std::vector<WriteError>& failures) {
    // An empty list passes this test too and leaves status as it is; a single failure of another
    // kind among closed pipes is enough for kOutputFailed.
    if (!std::all_of(failures.begin(), failures.end(),
                     [](const WriteError& e) { return e.readerGone(); }))
        return kOutputFailed;
    // SIGPIPE is 13 on Linux, so 0 becomes 141; a status that is already non-zero is kept.
    if (!failures.empty() && status == 0) return 128 + SIGPIPE;
    return status;
}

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

void OutputSet::stage(double t, std::string_view name) {
    if (trace_) trace_->stage(t, name);
}

void OutputSet::caption(double t, int n) {
    if (trace_) trace_->caption(t, n);
}

void OutputSet::credit(double t, int n) {
    if (trace_) trace_->credit(t, n);
}

void OutputSet::key(double t) {
    if (trace_) trace_->key(t);
}

void OutputSet::wait(double t, double late) {
    if (trace_) trace_->wait(t, late);
}

void OutputSet::errorStop(double t, std::string_view message) {
    if (trace_) trace_->errorStop(t, message);
}

void OutputSet::picture(double t, int n, const Picture& picture) {
    if (trace_) trace_->picture(t, n, picture);
    for (const auto& r : recordings_) r->picture(t, n, picture);
}

void OutputSet::end(double t, int status) {
    // Set as the last step below, so a second end completes nothing twice.
    if (endStatus_) return;
    for (const auto& r : recordings_) complete(*r, t, status);
    status = statusAfter(status, failures_);
    if (trace_) complete(*trace_, t, status);
    endStatus_ = statusAfter(status, failures_);
}

void OutputSet::complete(RunObserver& output, double t, int status) {
    try {
        output.end(t, status);
    } catch (const WriteError& e) {
        failures_.push_back(e);
    }
}

}  // namespace codedemo
