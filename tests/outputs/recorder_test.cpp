/*
 * Checks what the Recorder base class makes of a run before a recording sees it. Calls to picture
 * and end go in, and ListRecorder writes down the add and finish calls that come out. The base
 * class moves the first picture to the run's start, supplies a black one when there was none, and
 * drops what follows the end. The rounding of seconds to ticks is tested on its own.
 */
#include "outputs/recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pictures/scaled_view.h"

namespace codedemo {
namespace {

// What a recording is told: each picture's start and first value, then the
// end.
struct Told {
    double from;
    int n;
    int firstColour;
};

// Keeps only numbers, so nothing refers to a picture or its view once add has returned.
class ListRecorder : public Recorder {
  public:
    explicit ListRecorder(PictureView& view) : Recorder(view) {}
    bool failed() const override { return false; }

    std::vector<Told> told;
    std::vector<double> finished;

  private:
    void add(double from, int n, const Picture& picture) override {
        const IndexedImage image = view().view(picture);
        // The red of the first pixel's colour. pictureOf sets only colour 0, so its red comes back
        // here through a first pixel of value 0.
        told.push_back({from, n, image.palette[image.pixels[0]].red});
    }
    void finish(double until) override { finished.push_back(until); }
};

std::unique_ptr<Picture> pictureOf(std::uint8_t red) {
    auto p = std::make_unique<Picture>();
    p->colours[0] = {red, 0, 0};
    return p;
}

// The first picture came at 0.25 but is told as 0.0. Two pictures at the same time, 0.5, are both
// passed on, in order.
TEST(Recorder, FirstPictureStandsFromTheRunsStartAndTheOthersFromTheirOwn) {
    ScaledView plain(kScreenWidth, kScreenHeight);
    ListRecorder recorder(plain);
    recorder.picture(0.25, 1, *pictureOf(10));
    recorder.picture(0.5, 2, *pictureOf(20));
    recorder.picture(0.5, 3, *pictureOf(30));
    recorder.end(2.0, 0);
    // Nothing is recorded after the end, and the end is told once.
    recorder.picture(2.5, 4, *pictureOf(40));
    recorder.end(3.0, 0);
    ASSERT_EQ(recorder.told.size(), 3u);
    EXPECT_EQ(recorder.told[0].from, 0.0);
    EXPECT_EQ(recorder.told[1].from, 0.5);
    EXPECT_EQ(recorder.told[2].from, 0.5);
    EXPECT_EQ(recorder.told[2].firstColour, 30);
    EXPECT_EQ(recorder.finished, std::vector<double>{2.0});
}

TEST(Recorder, RunWithoutPicturesIsOneBlackPictureForItsWholeLength) {
    ScaledView plain(kScreenWidth, kScreenHeight);
    ListRecorder recorder(plain);
    recorder.end(1.5, 130);
    ASSERT_EQ(recorder.told.size(), 1u);
    EXPECT_EQ(recorder.told[0].from, 0.0);
    // The supplied picture is numbered 1, as a real first picture would be.
    EXPECT_EQ(recorder.told[0].n, 1);
    EXPECT_EQ(recorder.told[0].firstColour, 0);
    EXPECT_EQ(recorder.finished, std::vector<double>{1.5});
}

// 12.5 goes down to 12 and 37.5 up to 38, both even; 2.5 gives 2, where rounding halves up would
// give 3.
TEST(TicksAt, RoundsToTheNearestTickWithHalvesToEven) {
    struct Case {
        double seconds, perSecond;
        std::int64_t ticks;
    };
    // Halves that are exact in binary, so that the tie is a real one.
    const Case cases[] = {
        {0.0, 100.0, 0},    {0.125, 100.0, 12},
        {0.375, 100.0, 38}, {0.25, 2.0, 0},
        {0.75, 2.0, 2},     {1.25, 2.0, 2},
        {0.004, 100.0, 0},  {0.006, 100.0, 1},
        {10.0, 70.0, 700},  {1000.0, 1e6, 1000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ticksAt(c.seconds, c.perSecond), c.ticks) << c.seconds << " x " << c.perSecond;
}

}  // namespace
}  // namespace codedemo
