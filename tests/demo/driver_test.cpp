// Whole headless runs through the driver: the stage sequence, the key rules
// and the error stop, read from the run's events.
#include "demo/driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "machine/fault.h"
#include "support/rig.h"

namespace codedemo {
namespace {

using testing::LoggedEvent;
using testing::Rig;

// What is kept of a run once its Rig is gone: a copy of the logged events, the exit status and the
// front end's clock at the end.
struct WholeRun {
    std::vector<LoggedEvent> events;
    int status = 0;
    double end = 0;

    // Gives the time of the first matching stage event, or nullopt when the run never entered that
    // stage. Stage lengths are measured as differences of two such times.
    std::optional<double> stageAt(const std::string& name) const {
        for (const auto& e : events)
            if (e.kind == "stage" && e.name == name) return e.t;
        return std::nullopt;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> names;
        for (const auto& e : events)
            if (e.kind == "stage") names.push_back(e.name);
        return names;
    }
    int count(const std::string& kind) const {
        int n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
};

// The Rig lives only inside this function, so the events are copied out before it is destroyed.
// The seed is the same for every run, which the tests that compare the times of two runs rely on.
WholeRun runWhole(HeadlessOptions options) {
    Rig rig(options);
    WholeRun run;
    run.status = runDemo(rig.state, rig.services, {.seed = 1.0});
    run.end = rig.frontend.now();
    run.events = rig.log.events;
    return run;
}

HeadlessOptions startingAt(double timeOfDay) {
    HeadlessOptions options;
    options.startTimeOfDay = timeOfDay;
    return options;
}

HeadlessOptions keysAt(std::vector<double> times) {
    HeadlessOptions options;
    options.keyTimes = std::move(times);
    return options;
}

const std::vector<std::string> kAllStages = {"opening", "show", "finale", "swarm", "closing"};

TEST(Driver, WholeRunGoesThroughEveryStageInOrder) {
    WholeRun run = runWhole({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stages(), kAllStages);
    double show = *run.stageAt("finale") - *run.stageAt("show");
    // The bounds fit a length that rounds to 27 with halves going to the even number: 26.5 would
    // round to 26, so it is excluded. The added 0.06 s is the allowance the other tests give a
    // single frame.
    EXPECT_GT(show, 26.5);
    EXPECT_LT(show, 27.5 + 0.06);
    double title = *run.stageAt("swarm") - *run.stageAt("finale");
    EXPECT_GE(title, 3.1);
    double swarm = *run.stageAt("closing") - *run.stageAt("swarm");
    // The swarm ends once its clock difference rounds to 14. Here 13.5 itself rounds to the even
    // 14, so the lower bound is included.
    EXPECT_GE(swarm, 13.5);
    EXPECT_LE(swarm, 14.5 + 0.06);
    EXPECT_GE(run.end - *run.stageAt("closing"), 2.0);
    EXPECT_EQ(run.count("caption"), 9);
    // A set checks that each number from 1 to 8 occurs and no other, not how often or in what
    // order.
    std::set<int> credits;
    for (const auto& e : run.events)
        if (e.kind == "credit") credits.insert(e.n);
    EXPECT_EQ(credits, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Driver, KeyInTheOpeningEndsTheProgram) {
    WholeRun run = runWhole(keysAt({0.0}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stages(), std::vector<std::string>{"opening"});
    EXPECT_EQ(run.count("key"), 1);
}

TEST(Driver, KeyDuringAShowFrameStartsTheFinaleAtThatFramesPoll) {
    WholeRun run = runWhole(keysAt({5.0}));
    EXPECT_EQ(run.stages(), kAllStages);
    double finale = *run.stageAt("finale");
    EXPECT_GE(finale, 5.0);
    EXPECT_LT(finale, 5.0 + 0.06);
    EXPECT_EQ(run.count("caption"), 1);  // the one at 4 s; none after the key
}

TEST(Driver, KeyDuringACaptionHoldLetsItStandThenEndsTheShow) {
    // Caption 1 is due at 3.5 s; the key comes inside its hold.
    WholeRun run = runWhole(keysAt({3.8}));
    std::optional<double> caption;
    for (const auto& e : run.events)
        if (e.kind == "caption") caption = e.t;
    ASSERT_TRUE(caption);
    double finale = *run.stageAt("finale");
    // The key at 3.8 s must not shorten the caption. For a caption at exactly 3.5 s, the finale
    // has to start at 4.5 s or later, but before 4.62 s.
    EXPECT_GE(finale - *caption, 1.0);
    EXPECT_LT(finale - *caption, 1.0 + 0.12);
}

TEST(Driver, TwoQuickKeysEndTheShowAndThenTheSwarmAfterOneFrame) {
    // The first key ends the show. The second waits through the title and is taken at the end of
    // the first swarm frame.
    WholeRun run = runWhole(keysAt({5.0, 5.01}));
    EXPECT_EQ(run.stages(), kAllStages);
    double swarm = *run.stageAt("swarm");
    double closing = *run.stageAt("closing");
    EXPECT_LT(closing - swarm, 0.06);  // one swarm frame
    EXPECT_EQ(run.count("key"), 2);
}

TEST(Driver, KeyDuringTheTitleNeitherShortensItAndEndsTheSwarmAfterItsFirstFrame) {
    // This run finds out when the title starts, so that the second key can be placed one second
    // into it; the title lasts at least 3.1 s.
    WholeRun plain = runWhole(keysAt({5.0}));
    double titleAt = *plain.stageAt("finale");
    WholeRun run = runWhole(keysAt({5.0, titleAt + 1.0}));
    EXPECT_DOUBLE_EQ(*run.stageAt("swarm"), *plain.stageAt("swarm"));
    EXPECT_LT(*run.stageAt("closing") - *run.stageAt("swarm"), 0.06);
}

TEST(Driver, KeyDuringTheClosingMessageChangesNothing) {
    WholeRun plain = runWhole({});
    WholeRun run = runWhole(keysAt({*plain.stageAt("closing") + 0.5}));
    EXPECT_DOUBLE_EQ(run.end, plain.end);
    EXPECT_EQ(run.status, 0);
}

TEST(Driver, RunAcrossMidnightEndsNormally) {
    WholeRun noon = runWhole({});
    // The run starts one second before midnight (86400 s), so the time of day wraps early in it.
    // The end is compared with a tolerance, unlike runs that share a start time.
    WholeRun midnight = runWhole(startingAt(86399.0));
    EXPECT_EQ(midnight.status, 0);
    EXPECT_EQ(midnight.stages(), kAllStages);
    EXPECT_NEAR(midnight.end, noon.end, 0.2);
    EXPECT_EQ(midnight.count("caption"), 9);
}

TEST(Driver, ErrorStopShowsTheMessageOnTheShownPageAndEndsWithStatus1) {
    Rig rig(keysAt({2.0}));
    // Drawing goes to page 1 while page 2 is shown, so a message written to the current drawing
    // page would stay unseen.
    rig.services.setScreen(1, 2);
    int status = -1;
    // Two nested blocks are needed: errorStop throws ProgramEnd from inside the inner handler, and
    // an exception thrown there can only be caught by an enclosing try.
    try {
        try {
            rig.services.setScreen(9, 2);
        } catch (const Fault& fault) {
            EXPECT_STREQ(fault.what(), "Illegal function call");
            rig.services.errorStop(fault.what());
        }
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rig.display.activePage(), rig.display.visualPage());
    EXPECT_EQ(rig.display.visualPage(), 2);
    int lit = 0;
    for (auto v : rig.display.page(2)) lit += v != 0;
    EXPECT_GT(lit, 100);                 // two lines of text
    EXPECT_GE(rig.frontend.now(), 2.0);  // waited for the key
}

}  // namespace
}  // namespace codedemo
