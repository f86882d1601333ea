#include "outputs/video_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "machine/picture_sampler.h"
#include "outputs/frame_writer.h"
#include "outputs/scaled_view.h"
#include "support/read_png.h"
#include "support/read_video.h"
#include "support/rig.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

using testing::DecodedFrame;
using testing::readPng;
using testing::readVideo;
using testing::TempDir;

constexpr Palette kColours = {{{0, 0, 0},
                               {0, 0, 170},
                               {0, 170, 0},
                               {0, 170, 170},
                               {170, 0, 0},
                               {170, 0, 170},
                               {170, 85, 0},
                               {170, 170, 170},
                               {85, 85, 85},
                               {85, 85, 255},
                               {85, 255, 85},
                               {85, 255, 255},
                               {255, 85, 85},
                               {255, 85, 255},
                               {255, 255, 85},
                               {255, 255, 255}}};

// What a demo's pictures hold: flat areas of every colour, a block that
// moves, a lone pixel, and a palette that changes.
Picture pictureNumber(int k) {
    Picture p;
    p.colours = kColours;
    if (k % 3 == 2) std::swap(p.colours[1], p.colours[14]);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            p.values[y * kScreenWidth + x] = static_cast<std::uint8_t>((x / 40 + y / 50 * 8) % 16);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) p.values[(20 + 9 * k + y) * kScreenWidth + 30 * k + x] = 15;
    p.values[(k * 23 % 200) * kScreenWidth + k * 37 % 320] = static_cast<std::uint8_t>(k);
    return p;
}

struct Run {
    std::vector<std::int64_t> refreshes;  // each picture's
    double end = 0;
};

// Pictures a refresh apart, a few apart, and long apart; an end between
// refreshes.
const Run kRun{{0, 1, 2, 9, 10, 80, 150}, 163.6 / kRefreshHz};

void record(const std::string& path, VideoFormat format, PictureView& view, const Run& run) {
    VideoRecorder recorder(path, format, view);
    for (std::size_t i = 0; i < run.refreshes.size(); ++i)
        recorder.picture(run.refreshes[i] / kRefreshHz, static_cast<int>(i + 1),
                         pictureNumber(static_cast<int>(i)));
    recorder.end(run.end, 0);
}

// How far the decoded frame's colours are from the picture's, per colour
// component: the mean and the share of pixels off by more than a sixth.
struct Difference {
    double mean = 0;
    double farShare = 0;
};

Difference differenceOf(const DecodedFrame& frame, const Picture& picture, int width, int height) {
    const std::vector<int> columns = spreadLines(width, kScreenWidth);
    const std::vector<int> rows = spreadLines(height, kScreenHeight);
    long long total = 0, far = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb want = picture.at(columns[x], rows[y]);
            const Rgb got = frame.at(x, y);
            const int d[] = {std::abs(want.red - got.red), std::abs(want.green - got.green),
                             std::abs(want.blue - got.blue)};
            for (int c : d) {
                total += c;
                far += c > 42;
            }
        }
    }
    const double components = 3.0 * width * height;
    return {total / components, far / components};
}

// The MP4's top-level boxes in order: its index ("moov") must come before
// the frames ("mdat") for a browser to play it while it loads.
std::vector<std::string> topLevelBoxes(const std::string& path) {
    const std::string bytes = testing::readFile(path);
    std::vector<std::string> boxes;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

struct FormatCase {
    VideoFormat format;
    const char* codec;
    AVPixelFormat pixels;
    bool lossless;
};

const FormatCase kFormats[] = {
    {VideoFormat::Mp4, "h264", AV_PIX_FMT_YUV420P, false},
    {VideoFormat::WebM, "vp9", AV_PIX_FMT_YUV420P, false},
    {VideoFormat::Mkv, "ffv1", AV_PIX_FMT_BGR0, true},
};

// Each picture is one frame from its own refresh to the next picture's, the
// last to the run's end, at the view's size and with the 4:3 shape; the
// colours are exact in the lossless form and close in the others.
TEST(VideoRecorder, EachFormatHoldsEveryPictureAtItsRefresh) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        const std::string path = dir / "run.video";
        ScaledView view(640, 400);
        record(path, c.format, view, kRun);
        std::size_t i = 0;
        const auto video = readVideo(path, [&](const DecodedFrame& frame) {
            if (i < kRun.refreshes.size()) {
                const Difference d =
                    differenceOf(frame, pictureNumber(static_cast<int>(i)), 640, 400);
                if (c.lossless) {
                    EXPECT_EQ(d.mean, 0.0) << "frame " << i;
                } else {
                    EXPECT_LT(d.mean, 1.0) << "frame " << i;
                    EXPECT_LT(d.farShare, 0.002) << "frame " << i;
                }
            }
            ++i;
        });
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.pixels, c.pixels);
        EXPECT_EQ(video.width, 640);
        EXPECT_EQ(video.height, 400);
        // 4:3, though WebM stores the width it is shown at in whole pixels.
        const double shownWidth = 640 * av_q2d(video.sampleAspect);
        EXPECT_NEAR(shownWidth, 400 * 4 / 3.0, c.format == VideoFormat::WebM ? 0.5 : 1e-9)
            << video.sampleAspect.num << ":" << video.sampleAspect.den;
        if (c.format == VideoFormat::Mp4) {
            const auto boxes = topLevelBoxes(path);
            const auto index = std::find(boxes.begin(), boxes.end(), "moov");
            EXPECT_LT(index - boxes.begin(),
                      std::find(boxes.begin(), boxes.end(), "mdat") - boxes.begin());
        }
        if (!c.lossless) {
            EXPECT_EQ(video.colourSpace, AVCOL_SPC_BT709);
            EXPECT_EQ(video.colourRange, AVCOL_RANGE_MPEG);
        }
        ASSERT_EQ(video.times.size(), kRun.refreshes.size());
        for (std::size_t k = 0; k < video.times.size(); ++k) {
            EXPECT_EQ(std::nearbyint(video.times[k] * kRefreshHz), kRun.refreshes[k]) << k;
            EXPECT_NEAR(video.times[k], kRun.refreshes[k] / kRefreshHz, 0.001) << k;
        }
        // The end, to the refresh.
        EXPECT_NEAR(video.duration, 164 / kRefreshHz, 0.001);
    }
}

// A run that recorded no picture still leaves a video: black to its end.
TEST(VideoRecorder, RunWithoutPicturesGivesOneBlackFrame) {
    TempDir dir;
    const std::string path = dir / "empty.mkv";
    ScaledView view(kScreenWidth, kScreenHeight);
    {
        VideoRecorder recorder(path, VideoFormat::Mkv, view);
        recorder.end(2.0, 130);
    }
    bool black = true;
    const auto video = readVideo(path, [&](const DecodedFrame& frame) {
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) black = black && frame.at(x, y) == Rgb{};
    });
    EXPECT_EQ(video.times, std::vector<double>{0.0});
    EXPECT_TRUE(black);
    EXPECT_NEAR(video.duration, 2.0, 0.001);
}

TEST(VideoRecorder, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    ScaledView view(64, 40);
    const std::string missing = dir / "missing/run.mp4";
    try {
        VideoRecorder recorder(missing, VideoFormat::Mp4, view);
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write " + missing + ": No such file or directory");
    }
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    try {
        record("/dev/full", VideoFormat::Mp4, view, kRun);
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write /dev/full: No space left on device");
    }
}

// The demo itself, headless, as videos and PNG frames beside the log's own
// record of its pictures.
struct DemoVideo {
    std::string name;
    VideoFormat format;
    int width, height;
};

double demoToVideos(const HeadlessOptions& options, const std::string& framesDir,
                    const std::vector<DemoVideo>& videos, const std::string& dir,
                    testing::EventRecorder& events) {
    RunLog log;
    log.add(events);
    ScaledView plain(kScreenWidth, kScreenHeight);
    FrameWriter frames(framesDir, plain);
    log.add(frames);
    std::vector<std::unique_ptr<ScaledView>> views;
    std::vector<std::unique_ptr<VideoRecorder>> recorders;
    for (const DemoVideo& v : videos) {
        views.push_back(std::make_unique<ScaledView>(v.width, v.height));
        recorders.push_back(
            std::make_unique<VideoRecorder>(dir + "/" + v.name, v.format, *views.back()));
        log.add(*recorders.back());
    }
    HeadlessMachine machine(log, options);
    DemoState state;
    DriverOptions driver;
    driver.seed = 11;
    runDemoToEnd(state, machine.services, machine.frontend, machine.sampler, log, driver);
    return machine.frontend.now();
}

// Every picture of the trace is a frame at the picture's time, and shows
// what its PNG frame shows: exactly in the lossless form; in the others,
// at the centre of each display pixel's block (where 4:2:0 colour is the
// pixel's own), as closely as the codec keeps it.
void expectVideoOfTheRun(const std::string& path, const DemoVideo& v,
                         const testing::EventRecorder& events, const std::string& framesDir,
                         double end) {
    SCOPED_TRACE(v.name);
    const auto pictures = events.of("picture");
    std::size_t i = 0;
    const bool lossless = v.format == VideoFormat::Mkv;
    const auto video = readVideo(path, [&](const DecodedFrame& frame) {
        if (i >= pictures.size()) return;
        const auto png = readPng(framesDir + "/" + frameFileName(pictures[i].n));
        ASSERT_NE(png, nullptr) << "picture " << pictures[i].n;
        long long total = 0, far = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const Rgb got = frame.at((2 * x + 1) * v.width / (2 * kScreenWidth),
                                         (2 * y + 1) * v.height / (2 * kScreenHeight));
                const std::uint8_t* want = &(*png)[(y * kScreenWidth + x) * 3];
                for (int d : {got.red - want[0], got.green - want[1], got.blue - want[2]}) {
                    total += std::abs(d);
                    far += std::abs(d) > 42;
                }
            }
        }
        if (lossless) {
            EXPECT_EQ(total, 0) << "picture " << pictures[i].n;
        } else {
            EXPECT_LT(total / (3.0 * kPixelCount), 3.0) << "picture " << pictures[i].n;
            EXPECT_LT(far / (3.0 * kPixelCount), 0.005) << "picture " << pictures[i].n;
        }
        ++i;
    });
    EXPECT_EQ(video.width, v.width);
    EXPECT_EQ(video.height, v.height);
    EXPECT_NEAR(v.width * av_q2d(video.sampleAspect), v.height * 4 / 3.0, 0.5);
    ASSERT_EQ(video.times.size(), pictures.size());
    for (std::size_t k = 0; k < pictures.size(); ++k)
        ASSERT_NEAR(video.times[k], pictures[k].t, 0.0006) << "picture " << pictures[k].n;
    // To the refresh nearest the end, and a refresh at least after the last
    // picture.
    const double last = std::nearbyint(pictures.back().t * kRefreshHz) + 1;
    EXPECT_NEAR(video.duration, std::max(std::nearbyint(end * kRefreshHz), last) / kRefreshHz,
                0.001);
}

TEST(VideoRecorder, WholeHeadlessRunAsTheBrowserVideoAndTheLosslessOne) {
    TempDir dir;
    const std::vector<DemoVideo> videos = {{"demo.mp4", VideoFormat::Mp4, 1600, 1200},
                                           {"demo.mkv", VideoFormat::Mkv, 320, 200}};
    testing::EventRecorder events;
    const double end = demoToVideos({}, dir / "frames", videos, dir.path(), events);
    ASSERT_GT(events.of("picture").size(), 400u);
    for (const DemoVideo& v : videos)
        expectVideoOfTheRun(dir / v.name, v, events, dir / "frames", end);
}

// WebM takes the longest to encode: a run skipped through by keys.
TEST(VideoRecorder, ShortRunAsWebM) {
    TempDir dir;
    HeadlessOptions keys;
    keys.keyTimes = {1.0, 5.0};
    const std::vector<DemoVideo> videos = {{"demo.webm", VideoFormat::WebM, 640, 400}};
    testing::EventRecorder events;
    const double end = demoToVideos(keys, dir / "frames", videos, dir.path(), events);
    ASSERT_EQ(events.of("stage").back().name, "closing");
    expectVideoOfTheRun(dir / "demo.webm", videos[0], events, dir / "frames", end);
}

}  // namespace
}  // namespace codedemo
