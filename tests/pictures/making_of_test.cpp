// The making-of view shows the machine as it is: at every picture of a
// whole run, its monitor panel is the plain picture and each page panel
// that page of the display through the palette; and the operations it
// counts and names are the stages' own.
#include "pictures/making_of.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "machine/display_operation.h"
#include "machine/drawing_record.h"
#include "machine/run_log.h"

namespace codedemo {
namespace {

Rgb colourAt(const IndexedImage& image, int x, int y) {
    return image.palette[image.pixels[static_cast<std::size_t>(y) * image.width + x]];
}

// The first pixel of a panel that differs from what it should show, as
// "x,y"; empty when none does.
template <typename Expected>
std::string firstDifference(const IndexedImage& image, const PanelRect& panel, Expected expected) {
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (!(colourAt(image, panel.x + x, panel.y + y) == expected(x, y)))
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

// What the run shows at a picture, as the moments the demo is known by.
std::string momentOf(const DrawingRecord& record, const Display& display) {
    const std::string& stage = record.stageName();
    if (stage == "show" && display.visualPage() == 1) return "caption hold";
    if (stage == "finale") return "title flash";
    return stage;
}

// Checks every picture of the run as it is recorded, after the record.
class ViewChecker : public RunObserver {
  public:
    explicit ViewChecker(const DrawingRecord& record) : record_(record) {}

    void picture(double t, int n, const Picture& picture) override {
        const Display& display = record_.display();
        const IndexedImage image = view_.compose({display, picture, record_, {}});
        ASSERT_EQ(image.width, kMakingOfWidth);
        ASSERT_EQ(image.height, kMakingOfHeight);
        const std::string moment = momentOf(record_, display);
        ++moments_[moment];
        const std::string where =
            moment + ", picture " + std::to_string(n) + " at " + std::to_string(t) + " s: ";
        EXPECT_EQ(
            firstDifference(image, monitorPanel(), [&](int x, int y) { return picture.at(x, y); }),
            "")
            << where << "the monitor panel differs from the picture";
        const Palette colours = display.registerColours();
        for (int page = 0; page < kMakingOfPages; ++page)
            EXPECT_EQ(
                firstDifference(image, pagePanel(page),
                                [&](int x, int y) {
                                    return colours[display.page(
                                        page)[static_cast<std::size_t>(y * kScreenWidth + x)]];
                                }),
                "")
                << where << "page " << page << " differs from the display's";
        if (moment == "show" && ++showPictures_ == 10) showFrame_ = record_.lastFrame();
        if (moment == "swarm") swarmOverride_ = display.backgroundOverride();
    }

    std::map<std::string, int> moments_;
    OperationCounts showFrame_{};
    int showPictures_ = 0;
    int swarmOverride_ = -1;

  private:
    const DrawingRecord& record_;
    MakingOfImage view_;
};

// A slower machine's drawing, so that the opening shows its countup.
std::unique_ptr<HeadlessMachine> slowerMachine(RunLog& log) {
    HeadlessOptions slower;
    slower.workCostSeconds = 5e-6;
    return std::make_unique<HeadlessMachine>(log, slower);
}

void runSeedSeven(HeadlessMachine& machine, RunLog& log) {
    auto state = std::make_unique<DemoState>();
    DriverOptions driver;
    driver.seed = 7;
    runDemoToEnd(*state, machine.services, machine.frontend, machine.sampler, log, driver);
}

TEST(MakingOf, EveryPanelShowsTheMachineAtEveryMomentOfARun) {
    RunLog log;
    DrawingRecord record;
    log.add(record);
    ViewChecker checker(record);
    log.add(checker);
    auto machine = slowerMachine(log);
    record.watch(machine->display);
    machine->services.watchOperations(&record);
    runSeedSeven(*machine, log);
    for (const char* moment :
         {"opening", "show", "caption hold", "title flash", "swarm", "closing"})
        EXPECT_GT(checker.moments_[moment], 0) << "no picture of the " << moment;
    // A show frame: the backdrop copied to the work page and the work page
    // to the shown one, the logo's 180 segments drawn.
    EXPECT_EQ(checker.showFrame_[indexOf(OperationKind::copyPage)], 2);
    EXPECT_EQ(checker.showFrame_[indexOf(OperationKind::drawLine)], 180);
    // The swarm's light blue is the override, not a pixel value.
    EXPECT_EQ(checker.swarmOverride_, kLightBlue);
}

TEST(MakingOf, OperationsAreNamedAsTheStagesCallThem) {
    const struct {
        DisplayOperation operation;
        const char* name;
    } cases[] = {
        {{OperationKind::drawLine, {12, 40, 88, 40, 15}, 5, "", false}, "drawLine 12 40 88 40 15"},
        {{OperationKind::copyPage, {0, 1}, 2, "", false}, "copyPage 0 1"},
        {{OperationKind::clearPage, {}, 0, "", false}, "clearPage"},
        {{OperationKind::setPixel, {10.5, 3.25, 7}, 3, "", false}, "setPixel 10.5 3.25 7"},
        // A stage's single-precision value, by the digits that make it.
        {{OperationKind::drawLine,
          {172.66665649414062, 64.00001525878906, 0.1, 1e-7, 0},
          5,
          "",
          false},
         "drawLine 172.66666 64.000015 0.1 1e-07 0"},
        {{OperationKind::printText, {}, 0, "Please Wait", false}, "printText \"Please Wait\""},
        {{OperationKind::printText, {}, 0, "C O D E", true}, "printText \"C O D E\" endLine"},
        {{OperationKind::setTextColour, {15, 9}, 2, "", false}, "setTextColour 15 9"},
        {{OperationKind::writePaletteEntry, {1, 0, 0, 6}, 4, "", false},
         "writePaletteEntry 1 0 0 6"},
    };
    for (const auto& c : cases) EXPECT_EQ(operationName(c.operation), c.name);
}

// What a moment of the run was, for comparing with one made again.
struct Snapshot {
    std::unique_ptr<Display> display;
    std::string stage;
    int pictureNumber = 0;
    double pictureTime = 0;
    OperationCounts lastFrame{}, sinceLastPicture{};
    std::uint64_t operations = 0;
    std::string lastOperation;
    std::unique_ptr<Picture> monitor;
};

Snapshot snapshotOf(const DrawingRecord& record, const Display& display, const Picture& monitor) {
    return {std::make_unique<Display>(display),
            record.stageName(),
            record.pictureNumber(),
            record.pictureTime(),
            record.lastFrame(),
            record.sinceLastPicture(),
            record.operationCount(),
            record.anyOperation() ? operationName(record.lastOperation()) : "",
            std::make_unique<Picture>(monitor)};
}

// The first thing in which two moments differ ("" when none does).
std::string differenceOf(const Snapshot& a, const Snapshot& b) {
    for (int n = 0; n < kPageCount; ++n)
        if (a.display->page(n) != b.display->page(n)) return "page " + std::to_string(n);
    const Display &x = *a.display, &y = *b.display;
    if (x.paletteRegisters() != y.paletteRegisters() || x.dac() != y.dac()) return "the palette";
    if (x.activePage() != y.activePage() || x.visualPage() != y.visualPage()) return "the pages";
    if (x.backgroundOverride() != y.backgroundOverride()) return "the override";
    if (!(x.cursor() == y.cursor()) || x.textForeground() != y.textForeground()) return "the text";
    if (a.stage != b.stage) return "the stage";
    if (a.pictureNumber != b.pictureNumber || a.pictureTime != b.pictureTime) return "the clock";
    if (a.lastFrame != b.lastFrame || a.sinceLastPicture != b.sinceLastPicture) return "the counts";
    if (a.operations != b.operations || a.lastOperation != b.lastOperation) return "the operation";
    if (a.monitor->values != b.monitor->values || a.monitor->colours != b.monitor->colours)
        return "the monitor";
    return {};
}

// Hears each operation after the record, and each picture after it: takes
// the moments to compare with, every so many operations.
class MomentTaker : public OperationObserver, public RunObserver {
  public:
    MomentTaker(DrawingRecord& record, const Display& display)
        : record_(record), display_(display) {}
    void operation(const DisplayOperation& operation) override {
        record_.operation(operation);
        const std::uint64_t made = record_.operationCount();
        if (made == 1 || made % 4999 == 0 || made % 16384 == 1)
            taken.push_back(snapshotOf(record_, display_, monitor_));
    }
    void picture(double, int, const Picture& picture) override { monitor_ = picture; }

    std::vector<Snapshot> taken;

  private:
    DrawingRecord& record_;
    const Display& display_;
    Picture monitor_{};
};

// The run's drawing kept, any recent moment of it is made again exactly:
// the display, the record's figures and the monitor's picture as they were
// right after that operation, across pictures, stages and stretches.
TEST(MakingOf, AMomentMadeAgainIsTheMomentAsItWas) {
    RunLog log;
    DrawingRecord record;
    log.add(record);
    record.keepHistory(true, Picture{});
    auto machine = slowerMachine(log);
    MomentTaker taker(record, machine->display);
    log.add(taker);
    record.watch(machine->display);
    machine->services.watchOperations(&taker);
    runSeedSeven(*machine, log);

    const std::uint64_t earliest = record.earliestMoment();
    // The whole run is more than is kept: the oldest is forgotten, and
    // what is kept spans several stretches.
    EXPECT_GT(earliest, 0u);
    EXPECT_GE(record.operationCount() - earliest, 32768u) << "too little of the run is kept";
    int compared = 0;
    auto moment = std::make_unique<DrawnMoment>();
    for (const Snapshot& then : taker.taken) {
        if (then.operations < earliest) continue;
        ASSERT_TRUE(record.replayMoment(then.operations, *moment));
        const Snapshot again = snapshotOf(moment->record, moment->display, moment->monitor);
        EXPECT_EQ(differenceOf(then, again), "") << "after operation " << then.operations;
        ++compared;
    }
    EXPECT_GT(compared, 10);
    // The run as it stands is the last moment; nothing past it or before
    // the earliest kept.
    ASSERT_TRUE(record.replayMoment(record.operationCount(), *moment));
    EXPECT_EQ(moment->record.operationCount(), record.operationCount());
    EXPECT_EQ(moment->display.page(2), machine->display.page(2));
    EXPECT_FALSE(record.replayMoment(record.operationCount() + 1, *moment));
    if (earliest > 0) {
        EXPECT_FALSE(record.replayMoment(earliest - 1, *moment));
    }
}

// Kept from the start, the first moment is the run's start, before any
// picture; a moment is the one right after its operation, before the
// picture that came next; not kept, no moment is there to make again.
TEST(MakingOf, TheRunsStartAStretchsEdgeAndNothingKept) {
    RunLog log;
    DrawingRecord record;
    log.add(record);
    Display display;
    record.watch(display);
    display.setScreen(1, 2);
    record.keepHistory(true, Picture{});
    const DisplayOperation line{OperationKind::drawLine, {12, 40, 88, 40, 15}, 5, "", false};
    replay(display, line);
    record.operation(line);
    DrawnMoment moment;
    ASSERT_EQ(record.earliestMoment(), 0u);
    ASSERT_TRUE(record.replayMoment(0, moment));
    EXPECT_FALSE(moment.record.anyOperation());
    EXPECT_EQ(moment.display.page(1)[40 * kScreenWidth + 12], 0);
    ASSERT_TRUE(record.replayMoment(1, moment));
    EXPECT_EQ(moment.display.page(1)[40 * kScreenWidth + 12], 15);
    EXPECT_EQ(moment.record.lastOperation().kind, OperationKind::drawLine);

    // The record is kept in stretches, each begun after so many pictures
    // or operations: a moment right before the picture that begins one is
    // still the picture before's, and one in a long frame, past a stretch
    // begun within it, is the operation's.
    const DisplayOperation dot{OperationKind::setPixel, {1, 1, 3}, 3, "", false};
    auto makeDot = [&] {
        replay(display, dot);
        record.operation(dot);
    };
    Picture shown;
    display.visiblePicture(shown);
    for (int n = 1; n <= 300; ++n) {
        makeDot();
        record.picture(n / 70.0, n, shown);
    }
    for (const int n : {256, 257, 258}) {
        ASSERT_TRUE(record.replayMoment(1 + n, moment));
        EXPECT_EQ(moment.record.pictureNumber(), n - 1) << n;
        EXPECT_EQ(moment.monitor.values, n == 1 ? Picture{}.values : shown.values);
    }
    for (int k = 0; k < 20000; ++k) makeDot();
    record.picture(5, 301, shown);
    record.operation(line);
    for (const std::uint64_t count : {20301u, 20302u}) {
        ASSERT_TRUE(record.replayMoment(count, moment));
        EXPECT_EQ(moment.record.pictureNumber(), count == 20301u ? 300 : 301) << count;
    }

    record.keepHistory(false, Picture{});
    EXPECT_FALSE(record.replayMoment(1, moment));
    EXPECT_EQ(record.earliestMoment(), record.operationCount());
}

}  // namespace
}  // namespace codedemo
