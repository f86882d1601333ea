// A run shown from a later moment: the trace keeps the run's own times from
// the moment on; the recordings begin at the moment with the picture
// visible then.
#include "demo/later_start.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace codedemo {
namespace {

// What one side saw: "kind t n" per event, each picture by its first value.
struct Seen : RunObserver {
    void caption(double t, int n) override { add("caption", t, n); }
    void key(double t) override { add("key", t, 0); }
    void picture(double t, int n, const Picture& p) override {
        add("picture", t, n);
        values.push_back(p.values[0]);
    }
    void end(double t, int status) override { add("end", t, status); }
    void add(const char* kind, double t, int n) {
        lines.push_back(std::string(kind) + " " + std::to_string(t) + " " + std::to_string(n));
    }
    std::vector<std::string> lines;
    std::vector<int> values;
};

std::string line(const char* kind, double t, int n) {
    return std::string(kind) + " " + std::to_string(t) + " " + std::to_string(n);
}

// The run's log with a recording and then the trace, each through its view.
struct Fixture {
    explicit Fixture(double from) : recordingView(from, recording), traceView(from, trace) {
        later.add(recordingView);
        later.add(traceView);
    }
    // Picture n, told apart by its first value.
    void picture(double t, int n) {
        Picture p;
        p.values[0] = static_cast<std::uint8_t>(n);
        later.picture(t, n, p);
    }
    Seen trace, recording;
    RecordingFrom recordingView;
    EventsFrom traceView;
    RunLog later;
};

TEST(LaterStart, TheTraceKeepsTheRunsTimesFromTheMomentOn) {
    Fixture f(2.0);
    f.later.caption(1.5, 1);
    f.picture(1.9, 7);
    f.later.key(2.0);
    f.picture(2.5, 8);
    f.later.end(3.0, 0);
    EXPECT_EQ(f.trace.lines, (std::vector<std::string>{line("key", 2.0, 0), line("picture", 2.5, 8),
                                                       line("end", 3.0, 0)}));
}

TEST(LaterStart, RecordingsBeginAtTheMomentWithThePictureVisibleThen) {
    struct Case {
        const char* name;
        std::vector<double> pictures;  // picture n+1 at pictures[n]
        double end;
        std::vector<std::string> lines;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"the one before the moment first, the later ones as much earlier",
         {0.0, 1.0, 2.5},
         4.0,
         {line("picture", 0, 1), line("picture", 0.5, 2), line("end", 2.0, 0)},
         {2, 3}},
        {"one at the moment itself is the visible one",
         {0.0, 2.0},
         3.0,
         {line("picture", 0, 1), line("end", 1.0, 0)},
         {2}},
        {"a run stopped before the moment leaves the last one",
         {0.0, 1.0},
         1.5,
         {line("picture", 0, 1), line("end", 0, 0)},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(2.0);
        for (std::size_t i = 0; i < c.pictures.size(); ++i)
            f.picture(c.pictures[i], static_cast<int>(i) + 1);
        f.later.end(c.end, 0);
        EXPECT_EQ(f.recording.lines, c.lines);
        EXPECT_EQ(f.recording.values, c.values);
    }
}

// A recording that fails as it ends leaves the trace, ended after it, the
// status its failure makes, and the failure kept with its path.
TEST(LaterStart, TheTraceEndsLastWithTheStatusTheRecordingsLeave) {
    struct Failing : RunObserver {
        void end(double, int) override { throw failureOf("v.webm", ENOSPC); }
    } failing;
    Fixture f(1.0);
    RecordingFrom failingView(1.0, failing);
    RunLog log;
    log.add(f.recordingView);
    log.add(failingView);
    log.add(f.traceView);
    Picture p;
    log.picture(0.0, 1, p);
    log.end(2.0, 0);
    EXPECT_EQ(f.recording.lines.back(), line("end", 1.0, 0));
    EXPECT_EQ(f.trace.lines.back(), line("end", 2.0, kOutputFailed));
    ASSERT_EQ(log.failures().size(), 1u);
    EXPECT_EQ(log.failures()[0].path, "v.webm");
    EXPECT_EQ(log.endStatus(), kOutputFailed);
}

}  // namespace
}  // namespace codedemo
