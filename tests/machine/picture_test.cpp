/*
 * Checks that two pictures count as the same when every pixel shows the same colour, whatever
 * values and palette entries lead to it. The first test edits copies of one base picture and
 * compares each with it in both directions. The second drives a display through a sampler whose
 * observer keeps the times it is handed, so a missing time means that the change could not be
 * seen.
 */
#include "machine/picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"

namespace codedemo {
namespace {

constexpr Rgb kRed{255, 0, 0};

// A picture whose 16 values show 16 different colours, all pixels value 1.
std::unique_ptr<Picture> distinct() {
    auto p = std::make_unique<Picture>();
    // The reds run 0, 16, ... 240, so no two entries match, and kRed, with green and blue at 0,
    // matches none of them.
    for (int v = 0; v < kPaletteRegisterCount; ++v)
        p->colours[v] = {static_cast<std::uint8_t>(v * 16), 7, 7};
    p->values.fill(1);
    return p;
}

TEST(SamePicture, ComparesWhatTheViewerSeesNotTheValues) {
    struct Case {
        std::string name;
        std::function<void(Picture&)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        {"unchanged", [](Picture&) {}, true},
        {"the last pixel", [](Picture& p) { p.values[kPixelCount - 1] = 2; }, false},
        {"the first pixel", [](Picture& p) { p.values[0] = 2; }, false},
        {"an unused colour", [](Picture& p) { p.colours[5] = kRed; }, true},
        {"a used colour", [](Picture& p) { p.colours[1] = kRed; }, false},
        {"another value showing the same colour",
         [](Picture& p) {
             p.colours[9] = p.colours[1];
             for (int i = 100; i < kPixelCount; i += 3) p.values[i] = 9;
         },
         true},
        {"an alias, then a real change at the end",
         [](Picture& p) {
             // The harmless alias comes first, so a comparison that stops once it has accepted one
             // would miss the last pixel.
             p.colours[9] = p.colours[1];
             p.values[100] = 9;
             p.values[kPixelCount - 1] = 3;
         },
         false},
        {"values and palette permuted alike",
         [](Picture& p) {
             // Value 4 now shows {16, 7, 7}, which value 1 showed before, so filling with 4 looks
             // unchanged.
             std::swap(p.colours[1], p.colours[4]);
             p.values.fill(4);
         },
         true},
        {"palette changed, one pixel then differs",
         [](Picture& p) {
             std::swap(p.colours[1], p.colours[4]);
             p.values.fill(4);
             p.values[kPixelCount / 2] = 1;
         },
         false},
    };
    const auto before = distinct();
    for (const Case& c : cases) {
        auto after = std::make_unique<Picture>(*before);
        c.change(*after);
        EXPECT_EQ(samePicture(*before, *after), c.same) << c.name;
        EXPECT_EQ(samePicture(*after, *before), c.same) << c.name << ", the other way round";
    }
}

struct Pictures : RunObserver {
    void picture(double t, int, const Picture&) override { times.push_back(t); }
    std::vector<double> times;
};

TEST(PictureSampler, RecordsAPictureOnlyWhenTheViewerSeesAChange) {
    Display display;
    Pictures seen;
    PictureSampler sampler(display, seen);
    display.setPixel(3, 3, 15);  // before the mode: still black
    // The first picture is recorded although it is black; its time is the first argument, 0.0.
    sampler.observe(0.0, 0.01);
    display.setScreen(0, 0);
    display.setPixel(3, 3, 0);
    sampler.observe(1.0, 1.01);  // black again: nothing new
    display.writePaletteEntry(2, 0, 0, 63);
    display.setPixel(4, 4, 2);
    sampler.observe(2.0, 2.01);
    display.writePaletteEntry(1, 0, 0, 63);  // value 1 now looks like value 2
    display.setPixel(4, 4, 1);
    sampler.observe(3.0, 3.01);
    // No pixel value changes here, only the entry that (4, 4) uses.
    display.writePaletteEntry(1, 63, 0, 0);
    sampler.observe(4.0, 4.01);
    EXPECT_EQ(seen.times, (std::vector<double>{0.0, 2.0, 4.0}));
    // A palette level of 63 comes out as 255, hence the match with kRed.
    EXPECT_EQ(sampler.lastPicture().at(4, 4), kRed);
    EXPECT_EQ(sampler.lastPicture().at(0, 0), Rgb{});
}

}  // namespace
}  // namespace codedemo
