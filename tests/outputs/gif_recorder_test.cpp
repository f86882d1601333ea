#include "outputs/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/driver.h"
#include "outputs/frame_writer.h"
#include "support/read_png.h"
#include "support/rig.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

using testing::readPng;
using testing::rgbOf;
using testing::TempDir;
using Colour = std::array<std::uint8_t, 3>;

struct Shot {
    double t;
    std::unique_ptr<RgbPicture> picture;  // as a viewer sees it
    std::unique_ptr<Picture> shown;       // as the display gives it
};

// The display's form of a picture of at most 16 colours.
std::unique_ptr<Picture> indexed(const RgbPicture& rgb) {
    auto p = std::make_unique<Picture>();
    int used = 0;
    for (int i = 0; i < kPixelCount; ++i) {
        const Rgb c{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
        int value = 0;
        while (value < used && !(p->colours[value] == c)) ++value;
        if (value == used) {
            if (used == kPaletteRegisterCount) throw std::logic_error("more than 16 colours");
            p->colours[used++] = c;
        }
        p->values[i] = static_cast<std::uint8_t>(value);
    }
    return p;
}

void paint(RgbPicture& p, int x, int y, int w, int h, Colour colour) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            std::memcpy(&p[(row * kScreenWidth + column) * 3], colour.data(), 3);
}

void recolour(RgbPicture& p, Colour from, Colour to) {
    for (int i = 0; i < kPixelCount * 3; i += 3)
        if (std::memcmp(&p[i], from.data(), 3) == 0) std::memcpy(&p[i], to.data(), 3);
}

// Colours a 16-colour display can show, including shades one step apart, as
// a palette ramp gives them.
Colour colourNumber(int c) {
    static const Colour kColours[16] = {
        {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},   {85, 255, 255}, {85, 255, 85},  {93, 255, 255},
        {97, 255, 255}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    return kColours[c & 15];
}

// A run's worth of pictures with the kinds of change a demo makes: whole
// screens, moving blocks, single pixels at the corners, a colour changed
// everywhere it shows, interleaved pixels, and one repeat.
std::vector<Shot> syntheticRun() {
    std::vector<Shot> shots;
    auto next = [&](int refresh, auto change) {
        auto p = std::make_unique<RgbPicture>(shots.empty() ? RgbPicture{} : *shots.back().picture);
        change(*p);
        auto shown = indexed(*p);
        shots.push_back({refresh / 70.0, std::move(p), std::move(shown)});
    };
    next(0, [](RgbPicture& p) {
        paint(p, 0, 0, kScreenWidth, kScreenHeight, colourNumber(9));
        for (int c = 0; c < 16; ++c) paint(p, c * 20, 150, 20, 50, colourNumber(c));
    });
    next(3, [](RgbPicture& p) { paint(p, 40, 30, 16, 16, colourNumber(14)); });
    next(4, [](RgbPicture& p) {
        paint(p, 40, 30, 16, 16, colourNumber(9));
        paint(p, 44, 31, 16, 16, colourNumber(14));
    });
    next(5, [](RgbPicture& p) { paint(p, 319, 199, 1, 1, colourNumber(4)); });
    next(6, [](RgbPicture& p) { paint(p, 0, 0, 1, 1, colourNumber(5)); });
    next(9, [](RgbPicture& p) { recolour(p, colourNumber(9), colourNumber(11)); });
    next(10, [](RgbPicture& p) { recolour(p, colourNumber(11), colourNumber(12)); });
    next(11, [](RgbPicture&) {});
    next(12, [](RgbPicture& p) {
        for (int y = 60; y < 120; ++y)
            for (int x = 100 + (y & 1); x < 220; x += 2) paint(p, x, y, 1, 1, colourNumber(x + y));
    });
    next(40, [](RgbPicture& p) { p.fill(0); });
    next(41, [](RgbPicture& p) {
        paint(p, 0, 0, kScreenWidth, kScreenHeight, colourNumber(15));
        paint(p, 160, 0, 1, kScreenHeight, colourNumber(1));
    });
    return shots;
}

long long centiseconds(double t) {
    return std::llround(t * 100);
}

void record(const std::string& path, const std::vector<Shot>& shots, double endTime, int status) {
    GifRecorder recorder(path);
    int n = 0;
    for (const auto& shot : shots) recorder.picture(shot.t, ++n, *shot.shown);
    recorder.end(endTime, status);
}

struct DecodedGif {
    int width = 0, height = 0;
    bool loops = false;
    std::vector<RgbPicture> frames;  // the canvas after each frame, unless watched
    std::vector<int> delays;
    std::vector<std::array<int, 4>> areas;  // left, top, width, height
    std::vector<int> tableSizes;
};

bool isLoopExtension(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i)
        if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
            std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
            return true;
    return false;
}

// Plays the file as a viewer does: each frame drawn over the canvas left by
// the one before, transparent pixels keeping what was there. A long file is
// better watched frame by frame than kept.
using FrameWatcher = std::function<void(std::size_t, const RgbPicture&)>;

DecodedGif decode(const std::string& path, const FrameWatcher& watch = {}) {
    DecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
        return out;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "cannot read " << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    RgbPicture canvas{};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (i == 0) out.loops = isLoopExtension(image.ExtensionBlocks, image.ExtensionBlockCount);
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& area = image.ImageDesc;
        const ColorMapObject* map = area.ColorMap ? area.ColorMap : gif->SColorMap;
        EXPECT_NE(area.ColorMap, nullptr) << "frame " << i << " has no colour table of its own";
        if (map == nullptr) break;
        const RgbPicture before = control.DisposalMode == DISPOSE_PREVIOUS ? canvas : RgbPicture{};
        for (int y = 0; y < area.Height; ++y) {
            for (int x = 0; x < area.Width; ++x) {
                const int index = image.RasterBits[y * area.Width + x];
                if (index == control.TransparentColor) continue;
                EXPECT_LT(index, map->ColorCount);
                const GifColorType& c = map->Colors[index];
                const int at = ((area.Top + y) * kScreenWidth + area.Left + x) * 3;
                canvas[at] = c.Red;
                canvas[at + 1] = c.Green;
                canvas[at + 2] = c.Blue;
            }
        }
        if (watch)
            watch(i, canvas);
        else
            out.frames.push_back(canvas);
        out.delays.push_back(control.DelayTime);
        out.areas.push_back({area.Left, area.Top, area.Width, area.Height});
        out.tableSizes.push_back(map->ColorCount);
        if (control.DisposalMode == DISPOSE_BACKGROUND)
            paint(canvas, area.Left, area.Top, area.Width, area.Height, {0, 0, 0});
        if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
    }
    DGifCloseFile(gif, &error);
    return out;
}

int sum(const std::vector<int>& values) {
    int total = 0;
    for (int v : values) total += v;
    return total;
}

TEST(GifRecorder, PlaysBackEveryPictureExactlyForItsDuration) {
    TempDir dir;
    const auto shots = syntheticRun();
    const double endTime = 1.23456;
    record(dir / "demo.gif", shots, endTime, 0);

    const DecodedGif gif = decode(dir / "demo.gif");
    EXPECT_EQ(gif.width, kScreenWidth);
    EXPECT_EQ(gif.height, kScreenHeight);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.frames.size(), shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(gif.frames[i] == *shots[i].picture) << "frame " << i;

    // Rounded against the run's clock: no drift, and never a frame of 0 cs
    // at the refresh rate.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const long long from = i == 0 ? 0 : centiseconds(shots[i].t);
        const long long to =
            i + 1 < shots.size() ? centiseconds(shots[i + 1].t) : centiseconds(endTime);
        EXPECT_EQ(gif.delays[i], to - from) << "frame " << i;
        EXPECT_GT(gif.delays[i], 0) << "frame " << i;
    }
    EXPECT_NEAR(sum(gif.delays) / 100.0, endTime, 0.010);
}

TEST(GifRecorder, FramesHoldOnlyTheRectangleThatChanged) {
    TempDir dir;
    const auto shots = syntheticRun();
    record(dir / "demo.gif", shots, 1.0, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.areas.size(), shots.size());
    auto area = [&](int i) { return gif.areas[i]; };
    EXPECT_EQ(area(0), (std::array<int, 4>{0, 0, 320, 200}));
    EXPECT_EQ(area(1), (std::array<int, 4>{40, 30, 16, 16}));
    EXPECT_EQ(area(2), (std::array<int, 4>{40, 30, 20, 17}));
    EXPECT_EQ(area(3), (std::array<int, 4>{319, 199, 1, 1}));
    EXPECT_EQ(area(4), (std::array<int, 4>{0, 0, 1, 1}));
    EXPECT_EQ(area(7), (std::array<int, 4>{0, 0, 1, 1}));  // nothing changed
    EXPECT_EQ(area(8), (std::array<int, 4>{100, 60, 120, 60}));
    // A single new colour and the transparent entry make the smallest table.
    EXPECT_EQ(gif.tableSizes[3], 2);
}

TEST(GifRecorder, RunCutShortStillClosesAValidFile) {
    TempDir dir;
    auto shots = syntheticRun();
    shots.resize(3);
    record(dir / "demo.gif", shots, shots.back().t, 1);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_TRUE(gif.frames[2] == *shots[2].picture);
    // Ending on the instant of the last picture leaves it no time of its own.
    EXPECT_EQ(gif.delays.back(), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
}

TEST(GifRecorder, RunWithoutPicturesGivesOneBlackFrame) {
    TempDir dir;
    record(dir / "demo.gif", {}, 0.5, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_TRUE(gif.frames[0] == RgbPicture{});
    EXPECT_EQ(gif.delays[0], 50);
}

TEST(GifRecorder, PictureStandingLongerThanOneDelayKeepsItsDuration) {
    TempDir dir;
    const auto shots = syntheticRun();
    GifRecorder recorder(dir / "demo.gif");
    recorder.picture(0, 1, *shots[0].shown);
    recorder.end(1000.0, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    EXPECT_EQ(sum(gif.delays), 100000);
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_TRUE(gif.frames.back() == *shots[0].picture);
}

TEST(GifRecorder, DestroyedWithoutEndLeavesNothing) {
    TempDir dir;
    const auto shots = syntheticRun();
    {
        GifRecorder recorder(dir / "demo.gif");
        recorder.picture(0, 1, *shots[0].shown);
        recorder.picture(0.1, 2, *shots[1].shown);
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(GifRecorder, UnwritablePathIsRefusedAtTheStart) {
    TempDir dir;
    const std::string path = dir / "missing/demo.gif";
    try {
        GifRecorder recorder(path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + path + ": No such file or directory");
    }
}

TEST(GifRecorder, FailedWriteIsReportedAtTheEnd) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto shots = syntheticRun();
    try {
        record("/dev/full", shots, 1.0, 0);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write /dev/full: No space left on device");
    }
}

TEST(GifRecorder, ImageMagickAcceptsTheFile) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TempDir dir;
    const auto shots = syntheticRun();
    record(dir / "demo.gif", shots, 1.0, 0);
    const std::string command = "identify -format '%W %H\\n' '" + (dir / "demo.gif") + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::string expected;
    for (std::size_t i = 0; i < shots.size(); ++i) expected += "320 200\n";
    EXPECT_EQ(output, expected);
}

// The demo itself, headless, recorded beside the trace's own record of the
// pictures; with a frames directory, as PNG files too.
struct RecordedRun {
    testing::EventRecorder trace;
    double endTime = 0;
};

void runDemoRecording(const std::string& gifPath, const std::string& framesDir,
                      const HeadlessOptions& options, RecordedRun& run) {
    RunLog log;
    log.add(run.trace);
    GifRecorder gif(gifPath);
    log.add(gif);
    std::unique_ptr<FrameWriter> frames;
    if (!framesDir.empty()) {
        frames = std::make_unique<FrameWriter>(framesDir);
        log.add(*frames);
    }
    Display display;
    PictureSampler sampler(display, log);
    HeadlessFrontend frontend(options, sampler);
    ScreenServices services(display, frontend, log);
    DemoState state;
    DriverOptions driver;
    driver.seed = 1;
    const int status = runDemo(state, services, driver);
    run.endTime = frontend.now();
    log.end(run.endTime, status);
}

void expectGifOfTheRun(const std::string& gifPath, const RecordedRun& run) {
    const auto pictures = run.trace.of("picture");
    ASSERT_FALSE(pictures.empty());
    const DecodedGif gif = decode(gifPath, [&](std::size_t i, const RgbPicture& canvas) {
        if (i < pictures.size()) {
            EXPECT_TRUE(canvas == *rgbOf(*run.trace.pictures[i])) << "picture " << pictures[i].n;
        }
    });
    EXPECT_EQ(gif.delays.size(), pictures.size());
    EXPECT_NEAR(sum(gif.delays) / 100.0, run.endTime, 0.010);
}

TEST(GifRecorder, WholeHeadlessRunGivesTheTracePicturesWithTheirTiming) {
    TempDir dir;
    RecordedRun run;
    runDemoRecording(dir / "demo.gif", "", {}, run);
    expectGifOfTheRun(dir / "demo.gif", run);
}

TEST(GifRecorder, RunCutShortByAKeyInTheOpeningLeavesValidFiles) {
    TempDir dir;
    std::filesystem::create_directory(dir / "frames");
    HeadlessOptions slowMachine;
    slowMachine.workCostSeconds = 20e-6;
    slowMachine.keyTimes = {0.5};
    RecordedRun run;
    runDemoRecording(dir / "demo.gif", dir / "frames", slowMachine, run);
    ASSERT_FALSE(run.trace.of("stage").empty());
    EXPECT_EQ(run.trace.of("stage").back().name, "opening");
    expectGifOfTheRun(dir / "demo.gif", run);
    const auto pictures = run.trace.of("picture");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto png = readPng(dir / ("frames/" + frameFileName(pictures[i].n)));
        ASSERT_NE(png, nullptr) << "picture " << pictures[i].n;
        EXPECT_TRUE(*png == *rgbOf(*run.trace.pictures[i])) << "picture " << pictures[i].n;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "frames/frames.ffconcat"));
}

}  // namespace
}  // namespace codedemo
