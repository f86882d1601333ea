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

TEST(MakingOf, EveryPanelShowsTheMachineAtEveryMomentOfARun) {
    RunLog log;
    DrawingRecord record;
    log.add(record);
    ViewChecker checker(record);
    log.add(checker);
    // A slower machine's drawing, so that the opening shows its countup.
    HeadlessOptions slower;
    slower.workCostSeconds = 5e-6;
    auto machine = std::make_unique<HeadlessMachine>(log, slower);
    record.watch(machine->display);
    machine->services.watchOperations(&record);
    auto state = std::make_unique<DemoState>();
    DriverOptions driver;
    driver.seed = 7;
    runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log, driver);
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

// Stepping back replays the frame's operations on a copy of the display as
// the last picture left it: after all of them it is the display itself,
// after none the frame's start.
TEST(MakingOf, AFrameReplayedIsTheDisplayItMade) {
    RunLog log;
    DrawingRecord record;
    log.add(record);
    Display display;
    record.watch(display);
    record.keepFrames(true);
    display.setScreen(1, 2);
    record.picture(0, 1, Picture{});
    const Display start = display;
    const DisplayOperation made[] = {
        {OperationKind::copyPage, {0, 1}, 2, "", false},
        {OperationKind::drawLine, {12, 40, 88, 40, 15}, 5, "", false},
        {OperationKind::locateText, {3, 5}, 2, "", false},
        {OperationKind::printText, {}, 0, "Hi", true},
        {OperationKind::fillArea, {0, 0, 4}, 3, "", false},
    };
    for (const DisplayOperation& operation : made) {
        replay(display, operation);
        record.operation(operation);
    }
    ASSERT_EQ(record.frameOperations().size(), std::size(made));
    Display replayed;
    ASSERT_TRUE(record.displayAfter(std::size(made), replayed));
    EXPECT_EQ(replayed.page(1), display.page(1));
    EXPECT_EQ(replayed.cursor(), display.cursor());
    ASSERT_TRUE(record.displayAfter(0, replayed));
    EXPECT_EQ(replayed.page(1), start.page(1));
    ASSERT_TRUE(record.displayAfter(2, replayed));
    EXPECT_EQ(replayed.page(1)[40 * kScreenWidth + 12], 15);
    EXPECT_EQ(replayed.page(1)[3 * 8 * kScreenWidth], 0);
    EXPECT_EQ(record.sinceLastPicture()[indexOf(OperationKind::drawLine)], 1);
    // Not kept: nothing to replay.
    record.keepFrames(false);
    record.picture(1, 2, Picture{});
    EXPECT_FALSE(record.displayAfter(0, replayed));
}

}  // namespace
}  // namespace codedemo
