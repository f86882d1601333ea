#include "outputs/video_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "core/demo_state.h"
#include "demo/driver.h"
#include "files/shown_name.h"
#include "frontends/headless/headless_machine.h"
#include "machine/picture_sampler.h"
#include "outputs/frame_writer.h"
#include "pictures/scaled_view.h"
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

void record(const std::string& path, VideoCodec format, int rate, PictureView& view,
            const Run& run) {
    VideoRecorder recorder(path, format, rate, view);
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

// The MP4's boxes, each by its path from the top ("moov/trak/edts"), in
// order: its index ("moov") must come before the frames ("mdat") for a
// browser to play it while it loads, and an edit list ("edts") is what
// video sites ask not to find.
std::vector<std::string> boxesOf(const std::string& bytes, std::size_t from, std::size_t to,
                                 const std::string& parent = "") {
    static const std::string containers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts"};
    std::vector<std::string> boxes;
    for (std::size_t at = from; at + 8 <= to;) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        const std::string name = parent + bytes.substr(at + 4, 4);
        boxes.push_back(name);
        if (size < 8 || at + size > to) break;
        if (std::find(std::begin(containers), std::end(containers), bytes.substr(at + 4, 4)) !=
            std::end(containers)) {
            const auto inner = boxesOf(bytes, at + 8, at + size, name + "/");
            boxes.insert(boxes.end(), inner.begin(), inner.end());
        }
        at += size;
    }
    return boxes;
}

std::vector<std::string> boxesOf(const std::string& path) {
    const std::string bytes = testing::readFile(path);
    return boxesOf(bytes, 0, bytes.size());
}

// The longest run of B-frames in a row.
std::size_t longestBRun(const std::string& types) {
    std::size_t longest = 0, run = 0;
    for (char type : types) {
        run = type == 'B' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The frames between key frames, the first and last included: at most
// `most` apart.
void expectKeysAtMost(const std::vector<bool>& keys, std::size_t most) {
    ASSERT_FALSE(keys.empty());
    EXPECT_TRUE(keys.front());
    std::size_t last = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!keys[k]) continue;
        EXPECT_LE(k - last, most) << "key frame " << k;
        last = k;
    }
    EXPECT_LE(keys.size() - last, most);
}

// Matroska as archives keep it: each frame a key frame that lasts until
// the next one starts, the last until the end.
void expectEachPictureOnceForItsSpan(const testing::DecodedVideo& video, double end) {
    ASSERT_EQ(video.packetDurations.size(), video.times.size());
    for (std::size_t k = 0; k < video.times.size(); ++k) {
        const double next = k + 1 < video.times.size() ? video.times[k + 1] : end;
        EXPECT_NEAR(video.times[k] + video.packetDurations[k], next, 0.0006) << "frame " << k;
        EXPECT_TRUE(video.packetKeys[k]) << "frame " << k;
    }
}

struct FormatCase {
    VideoCodec format;
    const char* codec;
    AVPixelFormat pixels;
    bool lossless;
};

const FormatCase kFormats[] = {
    {VideoCodec::H264, "h264", AV_PIX_FMT_YUV420P, false},
    {VideoCodec::Vp9, "vp9", AV_PIX_FMT_YUV420P, false},
    {VideoCodec::Ffv1, "ffv1", AV_PIX_FMT_BGR0, true},
};

// Which picture the run shows at each tick of the rate, until the end's
// tick: a picture from the tick nearest its refresh to the next one's; one
// that the next replaces on the same tick is never shown.
std::vector<int> shownAtTicks(const Run& run, int rate) {
    std::vector<std::int64_t> ticks;
    for (std::int64_t refresh : run.refreshes) ticks.push_back(tickOfRefresh(refresh, rate));
    const std::int64_t end = std::max<std::int64_t>(std::llround(run.end * rate), ticks.back() + 1);
    std::vector<int> shown;
    std::size_t due = 0;
    for (std::int64_t k = 0; k < end; ++k) {
        while (due < ticks.size() && ticks[due] <= k) ++due;
        shown.push_back(static_cast<int>(due) - 1);
    }
    return shown;
}

TEST(VideoRecorder, TicksAreTheNearestToEachRefreshHalvesToEven) {
    const struct {
        std::int64_t refresh;
        int rate;
        std::int64_t tick;
    } cases[] = {{0, 60, 0},   {1, 60, 1},       {3, 60, 3},      {7, 60, 6},  {70, 60, 60},
                 {35, 24, 12}, {4, 30, 2},       {11, 30, 5},     {12, 30, 5}, {13, 30, 6},
                 {1, 70, 1},   {6300, 24, 2160}, {3167, 70, 3167}};
    for (const auto& c : cases)
        EXPECT_EQ(tickOfRefresh(c.refresh, c.rate), c.tick) << c.refresh << " at " << c.rate;
}

// The repeats cover pictures whose size is no whole number of the codecs'
// blocks (VP9's 64x64, H.264's 16x16), their edges in blocks cut short:
// each decodes to the frame before it exactly (where a hold needs a key
// frame, the encoder codes the picture anew).
TEST(VideoRecorder, RepeatsOfPicturesCutShortAtTheirEdgesAreExact) {
    for (const FormatCase& c : kFormats) {
        if (c.lossless) continue;
        for (const auto& size : {std::pair{202, 130}, std::pair{66, 34}}) {
            const int width = size.first, height = size.second;
            SCOPED_TRACE(std::string(c.codec) + " at " + std::to_string(width) + "x" +
                         std::to_string(height));
            TempDir dir;
            const std::string path = dir / "run.video";
            ScaledView view(width, height);
            const int rate = 60;
            record(path, c.format, rate, view, kRun);
            const std::vector<int> shown = shownAtTicks(kRun, rate);
            std::vector<Rgb> before;
            std::size_t repeats = 0, frame = 0;
            std::vector<std::size_t> changed;
            const auto video = readVideo(path, [&](const DecodedFrame& decoded) {
                std::vector<Rgb> pixels;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) pixels.push_back(decoded.at(x, y));
                if (frame > 0 && frame < shown.size() && shown[frame] == shown[frame - 1]) {
                    ++repeats;
                    if (pixels != before) changed.push_back(frame);
                }
                before = std::move(pixels);
                ++frame;
            });
            std::erase_if(changed, [&](std::size_t k) { return video.keys.at(k); });
            EXPECT_EQ(changed, std::vector<std::size_t>{});
            EXPECT_GT(repeats, 100u);
        }
    }
}

// At a constant rate every tick is a frame (Matroska: each picture once,
// a key frame lasting as long as the picture stands), showing the
// picture of that tick, at the view's size and with the 4:3 shape; the
// colours are exact in the lossless form and close in the others. The
// file lasts to the run's end and says its rate, its colours and that its
// track is the one to play.
TEST(VideoRecorder, EachFormatAtEachRateShowsThePictureOfEveryTick) {
    for (const int rate : {60, 70, 24}) {
        const std::vector<int> shown = shownAtTicks(kRun, rate);
        for (const FormatCase& c : kFormats) {
            SCOPED_TRACE(std::string(c.codec) + " at " + std::to_string(rate));
            TempDir dir;
            const std::string path = dir / "run.video";
            ScaledView view(640, 400);
            record(path, c.format, rate, view, kRun);
            // Which picture each frame shows (-1: none), trying first the
            // one due at its tick.
            std::vector<int> frames;
            const auto video = readVideo(path, [&](const DecodedFrame& frame) {
                const auto tick = static_cast<std::size_t>(std::nearbyint(frame.t() * rate));
                std::vector<int> order(kRun.refreshes.size());
                std::iota(order.begin(), order.end(), 0);
                if (tick < shown.size()) std::swap(order[0], order[shown[tick]]);
                int found = -1;
                for (int i : order) {
                    const Difference d = differenceOf(frame, pictureNumber(i), 640, 400);
                    if (c.lossless ? d.mean == 0.0 : d.mean < 1.0 && d.farShare < 0.002) {
                        found = i;
                        break;
                    }
                }
                frames.push_back(found);
            });
            EXPECT_EQ(video.codec, c.codec);
            EXPECT_EQ(video.pixels, c.pixels);
            EXPECT_EQ(video.width, 640);
            EXPECT_EQ(video.height, 400);
            // 4:3, though WebM stores the width it is shown at in whole pixels.
            const double shownWidth = 640 * av_q2d(video.sampleAspect);
            EXPECT_NEAR(shownWidth, 400 * 4 / 3.0, c.format == VideoCodec::Vp9 ? 0.5 : 1e-9)
                << video.sampleAspect.num << ":" << video.sampleAspect.den;
            EXPECT_EQ(av_cmp_q(video.frameRate, AVRational{rate, 1}), 0)
                << video.frameRate.num << "/" << video.frameRate.den;
            EXPECT_TRUE(video.defaultTrack);
            EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
            if (c.lossless) {
                EXPECT_EQ(video.colourSpace, AVCOL_SPC_RGB);
                EXPECT_EQ(video.transfer, AVCOL_TRC_IEC61966_2_1);
            } else {
                EXPECT_EQ(video.colourSpace, AVCOL_SPC_BT709);
                EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);
                EXPECT_EQ(video.colourRange, AVCOL_RANGE_MPEG);
            }
            EXPECT_NEAR(video.duration, static_cast<double>(shown.size()) / rate, 0.001);
            ASSERT_EQ(frames.size(), video.times.size());
            for (std::size_t k = 0; k < frames.size(); ++k) {
                const auto tick = static_cast<std::size_t>(std::nearbyint(video.times[k] * rate));
                EXPECT_NEAR(video.times[k], static_cast<double>(tick) / rate, 0.0006) << k;
                ASSERT_LT(tick, shown.size()) << k;
                EXPECT_EQ(frames[k], shown[tick]) << "frame " << k << " at tick " << tick;
            }
            if (c.lossless) {
                expectEachPictureOnceForItsSpan(video, static_cast<double>(shown.size()) / rate);
                for (std::size_t k = 1; k < frames.size(); ++k)
                    EXPECT_NE(frames[k], frames[k - 1]) << "frame " << k << " repeats";
            } else {
                EXPECT_EQ(video.times.size(), shown.size());
            }
        }
    }
}

// What video sites ask of an MP4: no edit list, the index first, a closed
// GOP of at most two seconds, no more than two B-frames in a row, High
// profile; the first frame at 0 all the same.
TEST(VideoRecorder, Mp4IsLaidOutAsVideoSitesAsk) {
    TempDir dir;
    const std::string path = dir / "run.mp4";
    ScaledView view(320, 200);
    const struct Run run { {0, 3, 80, 200, 240, 300}, 600 / kRefreshHz };
    record(path, VideoCodec::H264, 60, view, run);
    const auto boxes = boxesOf(path);
    const auto at = [&](const char* name) {
        return std::find(boxes.begin(), boxes.end(), name) - boxes.begin();
    };
    EXPECT_LT(at("moov"), at("mdat"));
    EXPECT_EQ(at("moov/trak/edts"), static_cast<std::ptrdiff_t>(boxes.size()));
    const auto video = readVideo(path);
    ASSERT_EQ(video.times.size(), 8u * 60 + 34);
    EXPECT_EQ(video.times.front(), 0.0);
    EXPECT_LE(longestBRun(video.types), 2u);
    expectKeysAtMost(video.keys, 120);
}

// The same run and options give the same bytes, in every format: no
// random identifiers, no dates.
TEST(VideoRecorder, RecordingsOfTheSameRunAreTheSameBytes) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        ScaledView view(320, 200);
        record(dir / "first", c.format, 60, view, kRun);
        record(dir / "second", c.format, 60, view, kRun);
        EXPECT_TRUE(testing::readFile(dir / "first") == testing::readFile(dir / "second"));
    }
}

// A run that recorded no picture (cut short at once) still leaves a video:
// black to its end.
TEST(VideoRecorder, RunWithoutPicturesIsBlackToItsEnd) {
    TempDir dir;
    const std::string path = dir / "empty.mkv";
    ScaledView view(kScreenWidth, kScreenHeight);
    {
        VideoRecorder recorder(path, VideoCodec::Ffv1, 70, view);
        recorder.end(2.0, 130);
    }
    bool black = true;
    const auto video = readVideo(path, [&](const DecodedFrame& frame) {
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) black = black && frame.at(x, y) == Rgb{};
    });
    ASSERT_EQ(video.times.size(), 1u);
    EXPECT_EQ(video.times[0], 0.0);
    expectEachPictureOnceForItsSpan(video, 2.0);
    EXPECT_TRUE(black);
    EXPECT_NEAR(video.duration, 2.0, 0.001);
}

TEST(VideoRecorder, FailuresNameTheFileAndTheReason) {
    TempDir dir;
    ScaledView view(64, 40);
    const std::string missing = dir / "missing/run.mp4";
    try {
        VideoRecorder recorder(missing, VideoCodec::H264, 60, view);
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e), "cannot write " + missing + ": No such file or directory");
    }
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    try {
        record("/dev/full", VideoCodec::H264, 60, view, kRun);
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e), "cannot write /dev/full: No space left on device");
    }
}

// The demo itself, headless, as videos and PNG frames beside the log's own
// record of its pictures.
struct DemoVideo {
    std::string name;
    VideoCodec format;
    int width, height;
    int rate;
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
            std::make_unique<VideoRecorder>(dir + "/" + v.name, v.format, v.rate, *views.back()));
        log.add(*recorders.back());
    }
    HeadlessMachine machine(log, options);
    DemoState state;
    DriverOptions driver;
    driver.seed = 11;
    runDemoToEnd(state, machine.services, machine.frontend, machine.sampler, log, driver);
    return machine.frontend.now();
}

// Every picture of the trace is shown from the tick nearest its time, as
// its PNG frame shows it: exactly in the lossless form; in the others, at
// the centre of each display pixel's block (where 4:2:0 colour is the
// pixel's own), as closely as the codec keeps it. MP4 and WebM hold a
// frame for every tick, Matroska one for each picture for as long as it
// stands; either lasts to the run's end.
void expectVideoOfTheRun(const std::string& path, const DemoVideo& v,
                         const testing::EventRecorder& events, const std::string& framesDir,
                         double end) {
    SCOPED_TRACE(v.name);
    const auto pictures = events.of("picture");
    std::vector<std::int64_t> ticks;
    for (const auto& p : pictures) {
        ticks.push_back(ticks.empty() ? 0 : tickOfRefresh(std::llround(p.t * kRefreshHz), v.rate));
        // No picture is lost: they are at least three refreshes apart.
        if (ticks.size() > 1) {
            ASSERT_GT(ticks.back(), ticks[ticks.size() - 2]) << p.n;
        }
    }
    const std::int64_t endTick =
        std::max<std::int64_t>(std::llround(end * v.rate), ticks.back() + 1);
    const bool lossless = v.format == VideoCodec::Ffv1;
    std::size_t due = 0;  // the next picture to come
    std::size_t checked = pictures.size();
    const auto video = readVideo(path, [&](const DecodedFrame& frame) {
        const std::int64_t tick = std::llround(frame.t() * v.rate);
        while (due < pictures.size() && ticks[due] <= tick) ++due;
        ASSERT_GT(due, 0u);
        const std::size_t shown = due - 1;
        // Each picture's first frame, and the very last.
        if (shown == checked && tick != endTick - 1) return;
        checked = shown;
        const auto png = readPng(framesDir + "/" + frameFileName(pictures[shown].n));
        ASSERT_NE(png, nullptr) << "picture " << pictures[shown].n;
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
            EXPECT_EQ(total, 0) << "picture " << pictures[shown].n << " at tick " << tick;
        } else {
            EXPECT_LT(total / (3.0 * kPixelCount), 3.0) << "picture " << pictures[shown].n;
            EXPECT_LT(far / (3.0 * kPixelCount), 0.005) << "picture " << pictures[shown].n;
        }
    });
    EXPECT_EQ(video.width, v.width);
    EXPECT_EQ(video.height, v.height);
    EXPECT_NEAR(v.width * av_q2d(video.sampleAspect), v.height * 4 / 3.0, 0.5);
    std::vector<std::int64_t> stored;
    if (lossless) {
        stored = ticks;
        expectEachPictureOnceForItsSpan(video, static_cast<double>(endTick) / v.rate);
    } else {
        for (std::int64_t k = 0; k < endTick; ++k) stored.push_back(k);
    }
    ASSERT_EQ(video.times.size(), stored.size());
    for (std::size_t k = 0; k < stored.size(); ++k)
        ASSERT_NEAR(video.times[k], static_cast<double>(stored[k]) / v.rate, 0.0006) << k;
    EXPECT_NEAR(video.duration, static_cast<double>(endTick) / v.rate, 0.001);
}

TEST(VideoRecorder, WholeHeadlessRunAsTheBrowserVideoAndTheLosslessOne) {
    TempDir dir;
    const std::vector<DemoVideo> videos = {{"demo.mp4", VideoCodec::H264, 1600, 1200, 60},
                                           {"demo.mkv", VideoCodec::Ffv1, 320, 200, 70}};
    testing::EventRecorder events;
    const double end = demoToVideos({}, dir / "frames", videos, dir.path(), events);
    ASSERT_GT(events.of("picture").size(), 400u);
    for (const DemoVideo& v : videos)
        expectVideoOfTheRun(dir / v.name, v, events, dir / "frames", end);
}

// WebM's stretches between key frames are encoded side by side: a whole
// run holds several, each shown to its end, in order.
TEST(VideoRecorder, WholeHeadlessRunAsWebM) {
    TempDir dir;
    const std::vector<DemoVideo> videos = {{"demo.webm", VideoCodec::Vp9, 640, 400, 60}};
    testing::EventRecorder events;
    const double end = demoToVideos({}, dir / "frames", videos, dir.path(), events);
    expectVideoOfTheRun(dir / "demo.webm", videos[0], events, dir / "frames", end);
    const auto video = readVideo(dir / "demo.webm");
    EXPECT_GE(std::count(video.keys.begin(), video.keys.end(), true), 4);
    expectKeysAtMost(video.keys, 10 * 60);
}

}  // namespace
}  // namespace codedemo
