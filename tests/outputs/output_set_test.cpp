/*
 * Checks how the end of a run becomes a list of failures and one exit status. The OutputSet owns
 * the recordings and the trace, and a RunLog passes pictures and the end on to them in the order
 * they were added. Recordings come first because their failures decide the status that the trace
 * then writes down. A failure of the trace itself can still change the status afterwards.
 */
#include "outputs/output_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/shown_name.h"
#include "machine/run_log.h"
#include "pictures/scaled_view.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

using testing::readFile;
using testing::TempDir;

// A failure other than a closed pipe gives kOutputFailed whatever the status was, even beside a
// closed pipe. A closed pipe alone turns 0 into 128 + SIGPIPE, the status a shell reports for a
// process ended by that signal.
TEST(StatusAfter, AnyFailureButAClosedPipeMakesTheRunAFailedOne) {
    const OutputFailure full = failureOf("a.gif", ENOSPC), closed = failureOf("-", EPIPE);
    struct Case {
        int status;
        std::vector<OutputFailure> failures;
        int after;
    };
    const std::vector<Case> cases = {
        {0, {}, 0},
        {130, {}, 130},
        {0, {full}, kOutputFailed},
        // An interrupted run whose output failed as well still lost the output.
        {130, {full}, kOutputFailed},
        {0, {closed}, 128 + SIGPIPE},
        {141, {closed}, 141},
        {0, {closed, full}, kOutputFailed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusAfter(c.status, c.failures), c.after)
            << c.status << " with " << c.failures.size() << " failures";
}

// The run's log ending the set's outputs, the recordings first and the
// trace last, as the program adds them.
void addInEndingOrder(RunLog& log, const OutputSet& set) {
    for (const auto& r : set.recordings()) log.add(*r);
    // A set need not have a trace, and trace() is then null.
    if (set.trace() != nullptr) log.add(*set.trace());
}

// A recording that fails, or not, as it is completed, noting when.
class EndingRecorder : public Recorder {
  public:
    // Keeps a reference to the caller's list, which therefore has to outlive the recorder. Several
    // recorders share one list, so it shows their order among each other.
    EndingRecorder(PictureView& view, std::string name, bool fails, std::vector<std::string>& order)
        : Recorder(view), name_(std::move(name)), fails_(fails), order_(order) {}
    // Says false even for a recorder that is going to fail, so its failure can come only from the
    // throw in finish.
    bool failed() const override { return false; }

  private:
    void add(double, int, const Picture&) override {}
    void finish(double) override {
        // Noted before the throw, so a failing recorder appears in the order as well.
        order_.push_back(name_);
        if (fails_) throw failureOf(name_, ENOSPC);
    }

    std::string name_;
    bool fails_;
    std::vector<std::string>& order_;
};

TEST(OutputSet, EveryOutputIsCompletedAndTheTraceLastWithTheStatusTheirFailuresGive) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    // Declared before the set, and so destroyed after the recorders that refer to it.
    std::vector<std::string> order;
    OutputSet set;
    // The trace is set before any recording is added, yet must end last: the order comes from
    // addInEndingOrder, not from the order of these calls.
    set.setTrace(std::make_unique<TraceWriter>(dir / "t.json"));
    for (const auto& [name, fails] : {std::pair{"a.mp4", true}, {"b.gif", false}, {"c.mkv", true}})
        set.add(std::make_unique<EndingRecorder>(plain, name, fails, order));
    RunLog log;
    addInEndingOrder(log, set);
    const auto picture = std::make_unique<Picture>();
    log.picture(0.5, 1, *picture);
    log.end(1.0, 0);
    log.end(2.0, 0);  // a second end changes nothing

    EXPECT_EQ(order, (std::vector<std::string>{"a.mp4", "b.gif", "c.mkv"}));
    // The failure of a.mp4 has not kept the later outputs from being completed. An ASSERT, because
    // the next lines index the list.
    ASSERT_EQ(log.failures().size(), 2u);
    EXPECT_EQ(cannotWrite(log.failures()[0]), "cannot write a.mp4: No space left on device");
    EXPECT_EQ(cannotWrite(log.failures()[1]), "cannot write c.mkv: No space left on device");
    EXPECT_EQ(log.endStatus(), kOutputFailed);
    // The run ended with 0 but the trace says 2, the status after the recordings' failures. There
    // is one end line although end was called twice.
    EXPECT_EQ(readFile(dir / "t.json"),
              "{\"t\":0.500000,\"event\":\"picture\",\"n\":1}\n"
              "{\"t\":1.000000,\"event\":\"end\",\"status\":2}\n");
}

TEST(OutputSet, TraceThatFailsIsNamedAfterTheOthersAndFailsTheRun) {
    // On Linux each write to this device fails with "No space left on device"; elsewhere it may
    // not exist.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScaledView plain(kScreenWidth, kScreenHeight);
    std::vector<std::string> order;
    OutputSet set;
    set.setTrace(std::make_unique<TraceWriter>("/dev/full"));
    set.add(std::make_unique<EndingRecorder>(plain, "a.gif", false, order));
    RunLog log;
    addInEndingOrder(log, set);
    // There is no status until the run has ended.
    EXPECT_FALSE(log.endStatus().has_value());
    log.end(1.0, 0);
    EXPECT_EQ(order, std::vector<std::string>{"a.gif"});
    ASSERT_EQ(log.failures().size(), 1u);
    EXPECT_EQ(cannotWrite(log.failures()[0]), "cannot write /dev/full: No space left on device");
    EXPECT_EQ(log.endStatus(), kOutputFailed);
}

}  // namespace
}  // namespace codedemo
