/*
 * Records runs as GIF files and plays them back through giflib the way a viewer would, comparing
 * the canvas after each frame with the picture that went in. The input is either a short synthetic
 * run, built shot by shot so that each kind of change occurs at a known index, or the demo itself
 * run headless with a trace beside the recorder. A shared decoder gathers the canvases, delays,
 * disposals, rectangles and table sizes, and the tests check these against the times and changes
 * they supplied. The remaining tests cover runs that end early, hold no pictures or cannot be
 * written.
 */
#include "outputs/gif_recorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/driver.h"
#include "files/shown_name.h"
#include "outputs/frame_writer.h"
#include "pictures/scaled_view.h"
#include "support/doubled_view.h"
#include "support/read_png.h"
#include "support/rig.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

using testing::readPng;
using testing::rgbOf;
using testing::TempDir;
using Colour = std::array<std::uint8_t, 3>;

// One picture of a run at t seconds, held in two forms of the same content: shown is handed to the
// recorder, picture is what the decoded canvas must equal.
struct Shot {
    double t;
    std::unique_ptr<RgbPicture> picture;  // as a viewer sees it
    std::unique_ptr<Picture> shown;       // as the display gives it
};

// The display's form of a picture of at most 16 colours.
std::unique_ptr<Picture> indexed(const RgbPicture& rgb) {
    // Colours take palette registers in the order they first appear from the top left, so one
    // colour can have different values in two shots. Light cyan is value 0 in the first synthetic
    // shot, while on the caption's screen black is. The recorder is thus tested on what the
    // colours look like, not on equal index values.
    auto p = std::make_unique<Picture>();
    int used = 0;
    for (int i = 0; i < kPixelCount; ++i) {
        const Rgb c{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
        int value = 0;
        while (value < used && !(p->colours[value] == c)) ++value;
        if (value == used) {
            // A further colour would have no register left, so a badly built shot stops the test
            // instead of writing past the palette.
            if (used == kPaletteRegisterCount) throw std::logic_error("more than 16 colours");
            p->colours[used++] = c;
        }
        p->values[i] = static_cast<std::uint8_t>(value);
    }
    return p;
}

// Fills a w by h rectangle with its top left corner at x, y. There is no clipping, so callers must
// stay inside the screen.
void paint(RgbPicture& p, int x, int y, int w, int h, Colour colour) {
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            std::memcpy(&p[(row * kScreenWidth + column) * 3], colour.data(), 3);
}

// Changes each pixel of exactly this colour and leaves even the neighbouring shades alone, as a
// change of one palette register would.
void recolour(RgbPicture& p, Colour from, Colour to) {
    for (int i = 0; i < kPixelCount * 3; i += 3)
        if (std::memcmp(&p[i], from.data(), 3) == 0) std::memcpy(&p[i], to.data(), 3);
}

// Colours a 16-colour display can show, including shades one step apart, as
// a palette ramp gives them.
Colour colourNumber(int c) {
    // Entries 9, 11 and 12 differ in red alone: 85, 93 and 97. The run moves its background
    // through these three.
    static const Colour kColours[16] = {
        {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},    {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},   {85, 255, 255}, {85, 255, 85},  {93, 255, 255},
        {97, 255, 255}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    // Larger numbers wrap around, which lets a caller pass a sum of coordinates: 160 gives entry
    // 0.
    return kColours[c & 15];
}

// A run's worth of pictures with the kinds of change a demo makes: whole
// screens, moving blocks, single pixels at the corners, a colour changed
// everywhere it shows, interleaved pixels, one repeat, and a caption on a
// screen of its own after which the picture before it comes back changed a
// little.
constexpr std::size_t kCaptionShot = 9;

// Positions in the returned vector matter: the tests name shots 1, 3, 4, 7 and the caption's by
// index, so a shot inserted here shifts what they check and must be matched by kCaptionShot.
std::vector<Shot> syntheticRun() {
    std::vector<Shot> shots;
    // Appends a shot that starts as a copy of the one before, black for the first, and applies one
    // change to it. The refresh number becomes seconds at 70 per second.
    auto next = [&](int refresh, auto change) {
        auto p = std::make_unique<RgbPicture>(shots.empty() ? RgbPicture{} : *shots.back().picture);
        change(*p);
        // Converted here because p is moved from in the next statement.
        auto shown = indexed(*p);
        shots.push_back({refresh / 70.0, std::move(p), std::move(shown)});
    };
    // A light cyan screen with sixteen bars, each 20 wide, along the bottom, so the first shot
    // already shows all 16 colours.
    next(0, [](RgbPicture& p) {
        paint(p, 0, 0, kScreenWidth, kScreenHeight, colourNumber(9));
        for (int c = 0; c < 16; ++c) paint(p, c * 20, 150, 20, 50, colourNumber(c));
    });
    next(3, [](RgbPicture& p) { paint(p, 40, 30, 16, 16, colourNumber(14)); });
    // The block moves by 4 and 1 pixels: the old place is painted over first, then the new one,
    // which overlaps it.
    next(4, [](RgbPicture& p) {
        paint(p, 40, 30, 16, 16, colourNumber(9));
        paint(p, 44, 31, 16, 16, colourNumber(14));
    });
    next(5, [](RgbPicture& p) { paint(p, 319, 199, 1, 1, colourNumber(4)); });
    next(6, [](RgbPicture& p) { paint(p, 0, 0, 1, 1, colourNumber(5)); });
    next(9, [](RgbPicture& p) { recolour(p, colourNumber(9), colourNumber(11)); });
    next(10, [](RgbPicture& p) { recolour(p, colourNumber(11), colourNumber(12)); });
    // Shot 7 repeats the picture before it, so its frame has nothing to draw.
    next(11, [](RgbPicture&) {});
    // A checkerboard: even rows start at x = 100 and odd rows at 101, so half the pixels of the
    // rectangle keep the background. The sum x + y is even at each painted pixel, which picks the
    // even-numbered colours.
    next(12, [](RgbPicture& p) {
        for (int y = 60; y < 120; ++y)
            for (int x = 100 + (y & 1); x < 220; x += 2) paint(p, x, y, 1, 1, colourNumber(x + y));
    });
    // Shot 9, the one kCaptionShot names: a black screen with one white strip.
    next(20, [](RgbPicture& p) {
        p.fill(0);
        paint(p, 100, 90, 120, 8, colourNumber(15));
    });
    // Starts again from shot 8, the picture before the caption, and changes just 3 by 2 pixels of
    // it.
    next(22, [&](RgbPicture& p) {
        p = *shots[kCaptionShot - 1].picture;
        paint(p, 200, 10, 3, 2, colourNumber(14));
    });
    next(40, [](RgbPicture& p) { p.fill(0); });
    next(41, [](RgbPicture& p) {
        paint(p, 0, 0, kScreenWidth, kScreenHeight, colourNumber(15));
        paint(p, 160, 0, 1, kScreenHeight, colourNumber(1));
    });
    return shots;
}

// Rounds a time on the run's clock to the GIF's unit, 1/100 s: 3/70 s is 4.29 and gives 4, 4/70 s
// is 5.71 and gives 6.
long long centiseconds(double t) {
    return std::llround(t * 100);
}

// Records a whole run, numbering the pictures from 1. Errors from opening or writing pass through
// to the caller. The view is declared before the recorder and so outlives it.
void record(const std::string& path, const std::vector<Shot>& shots, double endTime, int status) {
    ScaledView plain(kScreenWidth, kScreenHeight);
    GifRecorder recorder(path, plain);
    int n = 0;
    for (const auto& shot : shots) recorder.picture(shot.t, ++n, *shot.shown);
    recorder.end(endTime, status);
}

// The logical screen as a viewer shows it: row-major RGB triples.
using Canvas = std::vector<std::uint8_t>;

Canvas canvasOf(const RgbPicture& picture) {
    return Canvas(picture.begin(), picture.end());
}

// What playing a file back yields. The vectors run in parallel, one entry per frame, except that
// frames stays empty when a watcher takes the canvases instead.
struct DecodedGif {
    int width = 0, height = 0;
    int aspectByte = -1;
    bool loops = false;
    std::vector<Canvas> frames;  // the canvas after each frame, unless watched
    std::vector<int> delays;
    std::vector<int> disposals;
    std::vector<std::array<int, 4>> areas;  // left, top, width, height
    // The smallest rectangle holding every pixel the frame changed on the
    // canvas (empty for the first frame and for a frame that changes none).
    std::vector<std::array<int, 4>> changed;
    std::vector<bool> transparent;   // the frame has a transparent index
    std::vector<int> ownTableSizes;  // 0: the global table
    std::vector<int> codeSizes;      // LZW minimum code size
};

// The identifier has to be followed by another block, the one that carries the loop count, so a
// lone identifier at the end does not count as looping. The count itself is not looked at.
bool isLoopExtension(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i)
        if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
            std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
            return true;
    return false;
}

// Each image's LZW minimum code size, which giflib does not keep: the file
// walked block by block.
std::vector<int> lzwCodeSizes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    std::vector<int> sizes;
    // The signature takes 6 bytes and the screen descriptor 7, so shorter files have no images to
    // look for.
    if (b.size() < 13) return sizes;
    std::size_t at = 13;
    // The lowest three flag bits give the table's size: 3 means 2^4 = 16 colours of 3 bytes, 48
    // bytes to skip.
    if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
    // Data comes in sub-blocks, each led by its length, up to one of length 0. The last step moves
    // past that closing zero.
    auto skipBlocks = [&] {
        while (at < b.size() && b[at] != 0) at += b[at] + 1u;
        ++at;
    };
    // Goes on to the trailer byte 0x3B or the end of the data.
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {
            // Past the introducer and the label; what follows is sub-blocks whatever the kind of
            // extension.
            at += 2;
            skipBlocks();
        } else if (b[at] == 0x2C && at + 10 < b.size()) {
            // The image descriptor is 10 bytes long with its flags last. A table of the frame's
            // own, if flagged, comes next, then the code size byte and the pixel data.
            const std::uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            sizes.push_back(b[at++]);
            skipBlocks();
        } else {
            ADD_FAILURE() << "unknown block at " << at << " in " << path;
            // The position would not move on from an unknown byte, so the walk has to stop here.
            break;
        }
    }
    return sizes;
}

// Plays the file as a viewer does: each frame drawn over the canvas left by
// the one before, transparent pixels keeping what was there, and the frame's
// rectangle put back as it was before the frame where it is to be restored.
// A long file is better watched frame by frame than kept.
using FrameWatcher = std::function<void(std::size_t, const Canvas&)>;

// Failures are noted in the running test rather than thrown. A file that cannot be read gives a
// result with no frames, so callers check the number of frames before they index into it.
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
    out.aspectByte = gif->AspectByte;
    out.codeSizes = lzwCodeSizes(path);
    // Guards the hand-written walk: it must find as many images as giflib did.
    EXPECT_EQ(out.codeSizes.size(), static_cast<std::size_t>(gif->ImageCount));
    const auto w = static_cast<std::size_t>(out.width);
    // Starts all zero, so the canvas is black before the first frame.
    Canvas canvas(w * out.height * 3);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (i == 0) out.loops = isLoopExtension(image.ExtensionBlocks, image.ExtensionBlockCount);
        GraphicsControlBlock control{};
        // Zero would name palette index 0 as the transparent one, so "none" is set before the
        // frame's own control block, if there is one, is read.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& area = image.ImageDesc;
        const ColorMapObject* map = area.ColorMap ? area.ColorMap : gif->SColorMap;
        if (map == nullptr) {
            ADD_FAILURE() << "frame " << i << " has no colour table";
            break;
        }
        EXPECT_LE(area.Left + area.Width, out.width);
        EXPECT_LE(area.Top + area.Height, out.height);
        // Kept for a frame that is to be taken back once it has been shown.
        const Canvas before = canvas;
        // The bounds start inside out, so the first changed pixel sets all four and a right edge
        // still at -1 means nothing changed.
        int left = out.width, top = out.height, right = -1, bottom = -1;
        for (int y = 0; y < area.Height; ++y) {
            for (int x = 0; x < area.Width; ++x) {
                const int index = image.RasterBits[y * area.Width + x];
                if (index == control.TransparentColor) continue;
                EXPECT_LT(index, map->ColorCount);
                const GifColorType& c = map->Colors[index];
                const std::size_t at = ((area.Top + y) * w + area.Left + x) * 3;
                // Compared with the canvas as the previous frame's disposal left it. After a
                // caption that is taken back, the change is therefore measured against the screen
                // from before the caption.
                if (i > 0 && (canvas[at] != c.Red || canvas[at + 1] != c.Green ||
                              canvas[at + 2] != c.Blue)) {
                    left = std::min(left, area.Left + x);
                    right = std::max(right, area.Left + x);
                    top = std::min(top, area.Top + y);
                    bottom = std::max(bottom, area.Top + y);
                }
                canvas[at] = c.Red;
                canvas[at + 1] = c.Green;
                canvas[at + 2] = c.Blue;
            }
        }
        // The canvas is handed over before the disposal is carried out, as a viewer shows the
        // frame for its delay first.
        if (watch)
            watch(i, canvas);
        else
            out.frames.push_back(canvas);
        out.delays.push_back(control.DelayTime);
        out.disposals.push_back(control.DisposalMode);
        out.areas.push_back({area.Left, area.Top, area.Width, area.Height});
        // Both edges are inside the rectangle, hence the + 1: a single pixel at 319, 199 has equal
        // edges and gives a size of 1 by 1.
        out.changed.push_back(
            right < 0 ? std::array<int, 4>{}
                      : std::array<int, 4>{left, top, right - left + 1, bottom - top + 1});
        out.transparent.push_back(control.TransparentColor != NO_TRANSPARENT_COLOR);
        out.ownTableSizes.push_back(area.ColorMap ? area.ColorMap->ColorCount : 0);
        // Only the frame's own rectangle is put back, row by row; the rest of the canvas was not
        // touched by it.
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            for (int y = area.Top; y < area.Top + area.Height; ++y)
                std::memcpy(&canvas[(y * w + area.Left) * 3], &before[(y * w + area.Left) * 3],
                            area.Width * 3u);
        } else if (control.DisposalMode != DISPOSAL_UNSPECIFIED &&
                   control.DisposalMode != DISPOSE_DO_NOT) {
            // Viewers differ on what the background is.
            ADD_FAILURE() << "frame " << i << " has disposal " << control.DisposalMode;
        }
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
    // An end time between two centiseconds: 123.456 rounds to 123, and the last shot, at 41/70 s
    // or 59 cs, gets the remaining 64.
    const double endTime = 1.23456;
    record(dir / "demo.gif", shots, endTime, 0);

    const DecodedGif gif = decode(dir / "demo.gif");
    EXPECT_EQ(gif.width, kScreenWidth);
    EXPECT_EQ(gif.height, kScreenHeight);
    // Pixels 5 wide and 6 high: (38 + 15) / 64 is nearest to 5 / 6.
    EXPECT_EQ(gif.aspectByte, 38);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.frames.size(), shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(gif.frames[i] == canvasOf(*shots[i].picture)) << "frame " << i;

    // Rounded against the run's clock: no drift, and never a frame of 0 cs
    // at the refresh rate.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // A delay is the difference of two rounded times, not a rounded difference. Shots 2, 3 and
        // 4 start at 6, 7 and 9 cs, so single refreshes of 1.43 cs come out as 1 and then 2.
        const long long from = i == 0 ? 0 : centiseconds(shots[i].t);
        const long long to =
            i + 1 < shots.size() ? centiseconds(shots[i + 1].t) : centiseconds(endTime);
        EXPECT_EQ(gif.delays[i], to - from) << "frame " << i;
        EXPECT_GT(gif.delays[i], 0) << "frame " << i;
    }
    // The delays sum to the rounded end time, 1.23 s here, which is within one centisecond of the
    // real one however many frames there are.
    EXPECT_NEAR(sum(gif.delays) / 100.0, endTime, 0.010);
}

TEST(GifRecorder, EachFrameHoldsOnlyTheRectangleThatDiffersFromWhatIsShown) {
    TempDir dir;
    const auto shots = syntheticRun();
    record(dir / "demo.gif", shots, 1.0, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.areas.size(), shots.size());
    // Nothing lies under the first frame, so it has to cover the screen and may leave no pixel
    // open.
    EXPECT_EQ(gif.areas[0], (std::array<int, 4>{0, 0, 320, 200}));
    EXPECT_FALSE(gif.transparent[0]);
    // Expected rectangles come from the playback itself: the tightest box around the pixels that
    // really changed. A frame without a change still needs an area, and gets the one pixel at the
    // top left.
    for (std::size_t i = 1; i < shots.size(); ++i) {
        if (gif.changed[i] == std::array<int, 4>{})
            EXPECT_EQ(gif.areas[i], (std::array<int, 4>{0, 0, 1, 1})) << "frame " << i;
        else
            EXPECT_EQ(gif.areas[i], gif.changed[i]) << "frame " << i;
    }
    // Moved blocks, single pixels at both corners, a repeat.
    EXPECT_EQ(gif.changed[1], (std::array<int, 4>{40, 30, 16, 16}));
    EXPECT_EQ(gif.changed[3], (std::array<int, 4>{319, 199, 1, 1}));
    EXPECT_EQ(gif.changed[4], (std::array<int, 4>{0, 0, 1, 1}));
    EXPECT_EQ(gif.changed[7], (std::array<int, 4>{}));
    // The caption is taken back: the picture after it costs only its change.
    EXPECT_EQ(gif.disposals[kCaptionShot], DISPOSE_PREVIOUS);
    // Matches the 3 by 2 block painted in that shot; had the caption stayed on the canvas, nearly
    // the whole screen would have to be drawn again.
    EXPECT_EQ(gif.areas[kCaptionShot + 1], (std::array<int, 4>{200, 10, 3, 2}));
    // One table for the whole file, and the 4-bit codes of 16 colours.
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_EQ(gif.ownTableSizes[i], 0) << "frame " << i;
        EXPECT_EQ(gif.codeSizes[i], 4) << "frame " << i;
    }
}

// A frame that draws every one of 16 colours and keeps a pixel as it was
// needs a 17th entry for "unchanged".
TEST(GifRecorder, FrameDrawingAllSixteenColoursBringsATableWithRoomForTransparency) {
    TempDir dir;
    auto before = std::make_unique<Picture>();
    for (int v = 0; v < kPaletteRegisterCount; ++v) {
        const Colour c = colourNumber(v);
        before->colours[v] = {c[0], c[1], c[2]};
    }
    // The first pixel starts as colour 1, so that drawing colour 0 there is a change as well.
    before->values[0] = 1;
    auto after = std::make_unique<Picture>(*before);
    // Pixels 0 to 15 take the sixteen colours and each of them changes. Pixel 16 stays as it was
    // and pixel 17 changes, which puts an unchanged pixel inside the rectangle of 18 by 1.
    for (int x = 0; x < kPaletteRegisterCount; ++x) after->values[x] = static_cast<std::uint8_t>(x);
    after->values[17] = 1;
    {
        ScaledView plain(kScreenWidth, kScreenHeight);
        GifRecorder recorder(dir / "demo.gif", plain);
        recorder.picture(0, 1, *before);
        recorder.picture(0.1, 2, *after);
        recorder.end(0.2, 0);
    }
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_TRUE(gif.frames[1] == canvasOf(*rgbOf(*after)));
    EXPECT_EQ(gif.areas[1], (std::array<int, 4>{0, 0, 18, 1}));
    EXPECT_TRUE(gif.transparent[1]);
    // Table sizes are powers of two, so 17 entries need 32, and 32 entries need 5-bit codes.
    EXPECT_EQ(gif.ownTableSizes[1], 32);
    EXPECT_EQ(gif.codeSizes[1], 5);
}

TEST(GifRecorder, RecordsTheImagesOfAViewOfAnySizeAndPalette) {
    TempDir dir;
    const auto shots = syntheticRun();
    testing::DoubledView view;
    {
        GifRecorder recorder(dir / "demo.gif", view);
        int n = 0;
        for (const auto& shot : shots) recorder.picture(shot.t, ++n, *shot.shown);
        recorder.end(1.0, 0);
    }
    const DecodedGif gif = decode(dir / "demo.gif");
    EXPECT_EQ(gif.width, testing::DoubledView::kWidth);
    EXPECT_EQ(gif.height, testing::DoubledView::kHeight);
    EXPECT_EQ(gif.aspectByte, 38);
    ASSERT_EQ(gif.frames.size(), shots.size());
    // A separate view, fed the same shots in the same order, gives the expected images without
    // touching the one the recorder used.
    testing::DoubledView expected;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        EXPECT_TRUE(gif.frames[i] == testing::rgbOf(expected.view(*shots[i].shown)))
            << "frame " << i;
        // The repeated shot has no changed box to compare with, so it is left out.
        if (i > 0 && gif.changed[i] != std::array<int, 4>{}) {
            EXPECT_EQ(gif.areas[i], gif.changed[i]) << "frame " << i;
        }
        // 32 colours: 5-bit codes.
        if (gif.ownTableSizes[i] == 0) {
            EXPECT_EQ(gif.codeSizes[i], 5) << "frame " << i;
        }
    }
}

// The byte is the width divided by the height, times 64, minus 15, rounded: 6/5 gives 76.8 - 15,
// so 62, and 1/2 gives 17. Zero means that no shape is given, so the very narrow 1/100 is held at
// 1, and 100/1 is held at 255.
TEST(GifRecorder, AspectByteGivesThePixelsShape) {
    const struct {
        PixelAspect aspect;
        int byte;
    } cases[] = {
        {{5, 6}, 38},  // 320x200 on a 4:3 screen
        {{1, 1}, 0},   // square: nothing to say
        {{6, 5}, 62}, {{1, 2}, 17}, {{1, 100}, 1}, {{100, 1}, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gifAspectByte(c.aspect), c.byte) << c.aspect.width << ":" << c.aspect.height;
}

TEST(GifRecorder, RunCutShortStillClosesAValidFile) {
    TempDir dir;
    auto shots = syntheticRun();
    shots.resize(3);
    // The end time is the time of the third shot itself, and the status is not 0.
    record(dir / "demo.gif", shots, shots.back().t, 1);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_TRUE(gif.frames[2] == canvasOf(*shots[2].picture));
    // Ending on the instant of the last picture leaves it no time of its own.
    EXPECT_EQ(gif.delays.back(), 0);
    // No temporary file is left beside the finished one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
}

// A GIF needs a frame to show, so an empty run becomes a black screen that lasts the full half
// second, 50 cs.
TEST(GifRecorder, RunWithoutPicturesGivesOneBlackFrame) {
    TempDir dir;
    record(dir / "demo.gif", {}, 0.5, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_TRUE(gif.frames[0] == Canvas(kPixelCount * 3));
    EXPECT_EQ(gif.delays[0], 50);
}

// A GIF delay is a 16-bit number, at most 65535 cs. The 1000 s asked for here are 100000 cs and
// take more than one frame, so the test checks the sum of the delays and that the last frame still
// shows the picture.
TEST(GifRecorder, PictureStandingLongerThanOneDelayKeepsItsDuration) {
    TempDir dir;
    const auto shots = syntheticRun();
    ScaledView plain(kScreenWidth, kScreenHeight);
    GifRecorder recorder(dir / "demo.gif", plain);
    recorder.picture(0, 1, *shots[0].shown);
    recorder.end(1000.0, 0);
    const DecodedGif gif = decode(dir / "demo.gif");
    EXPECT_EQ(sum(gif.delays), 100000);
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_TRUE(gif.frames.back() == canvasOf(*shots[0].picture));
}

// Without end() the run counts as abandoned: neither the GIF nor a partial file may remain once
// the recorder is destroyed.
TEST(GifRecorder, DestroyedWithoutEndLeavesNothing) {
    TempDir dir;
    const auto shots = syntheticRun();
    {
        ScaledView plain(kScreenWidth, kScreenHeight);
        GifRecorder recorder(dir / "demo.gif", plain);
        recorder.picture(0, 1, *shots[0].shown);
        recorder.picture(0.1, 2, *shots[1].shown);
    }
    EXPECT_TRUE(dir.entries().empty());
}

// The folder is missing, so the constructor itself must throw, before a picture is recorded, with
// the path as it was given.
TEST(GifRecorder, UnwritablePathIsRefusedAtTheStart) {
    TempDir dir;
    const std::string path = dir / "missing/demo.gif";
    try {
        ScaledView plain(kScreenWidth, kScreenHeight);
        GifRecorder recorder(path, plain);
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e), "cannot write " + path + ": No such file or directory");
    }
}

TEST(GifRecorder, FailedWriteIsReportedAtTheEnd) {
    // Linux's /dev/full can be opened but refuses writes for lack of space, so the failure comes
    // from writing, not from opening. Systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const auto shots = syntheticRun();
    try {
        record("/dev/full", shots, 1.0, 0);
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e), "cannot write /dev/full: No space left on device");
    }
}

TEST(GifRecorder, ImageMagickAcceptsTheFile) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    TempDir dir;
    const auto shots = syntheticRun();
    record(dir / "demo.gif", shots, 1.0, 0);
    // %W and %H are the size of the whole canvas, not of the frame's rectangle, so each frame
    // prints the same line. Error output is joined to the rest, so a warning also breaks the
    // comparison below.
    const std::string command = "identify -format '%W %H\\n' '" + (dir / "demo.gif") + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::string expected;
    // identify prints one line per frame, so the number of lines checks the number of frames.
    for (std::size_t i = 0; i < shots.size(); ++i) expected += "320 200\n";
    EXPECT_EQ(output, expected);
}

// The demo itself, headless, recorded beside the trace's own record of the
// pictures; with a frames directory, as PNG files too.
struct RecordedRun {
    testing::EventRecorder trace;
    double endTime = 0;
};

// Wires up one headless run: the sampler takes pictures from the display into the log, and the log
// passes them to the trace, the GIF and, if a directory is given, the frame writer. All of them
// thus see the same pictures at the same times. The results land in the caller's run.
void runDemoRecording(const std::string& gifPath, const std::string& framesDir,
                      const HeadlessOptions& options, RecordedRun& run) {
    RunLog log;
    log.add(run.trace);
    ScaledView plain(kScreenWidth, kScreenHeight);
    GifRecorder gif(gifPath, plain);
    log.add(gif);
    std::unique_ptr<FrameWriter> frames;
    if (!framesDir.empty()) {
        frames = std::make_unique<FrameWriter>(framesDir, plain);
        log.add(*frames);
    }
    Display display;
    PictureSampler sampler(display, log);
    HeadlessFrontend frontend(options, sampler);
    ScreenServices services(display, frontend, log);
    DemoState state;
    DriverOptions driver;
    // A fixed seed makes the run the same each time.
    driver.seed = 1;
    const int status = runDemo(state, services, driver);
    // Read after the demo has returned. The same value ends the recordings and is kept for the
    // check on the total time.
    run.endTime = frontend.now();
    // Ends the recordings, so it must come while the recorders are still alive; without it the GIF
    // would be left unfinished.
    log.end(run.endTime, status);
}

// Checks a recorded GIF against the trace, frame i against picture i, and returns the playback for
// further checks. Canvases are compared as they are decoded, because keeping those of a whole run
// would take a lot of memory.
DecodedGif expectGifOfTheRun(const std::string& gifPath, const RecordedRun& run) {
    const auto pictures = run.trace.of("picture");
    EXPECT_FALSE(pictures.empty());
    DecodedGif gif = decode(gifPath, [&](std::size_t i, const Canvas& canvas) {
        // Surplus frames are passed over here and caught by the comparison of the counts below.
        if (i < pictures.size()) {
            EXPECT_TRUE(canvas == canvasOf(*rgbOf(*run.trace.pictures[i])))
                << "picture " << pictures[i].n;
        }
    });
    EXPECT_EQ(gif.delays.size(), pictures.size());
    EXPECT_NEAR(sum(gif.delays) / 100.0, run.endTime, 0.010);
    return gif;
}

TEST(GifRecorder, WholeHeadlessRunGivesTheTracePicturesWithTheirTiming) {
    TempDir dir;
    RecordedRun run;
    runDemoRecording(dir / "demo.gif", "", {}, run);
    const DecodedGif gif = expectGifOfTheRun(dir / "demo.gif", run);
    // Each caption's screen is taken back, so the show that follows it is
    // stored as what changed since the show as it was before the caption,
    // not as a whole new screen.
    const auto pictures = run.trace.of("picture");
    const auto captions = run.trace.of("caption");
    EXPECT_FALSE(captions.empty());
    for (const auto& caption : captions) {
        // Finds the first picture at or after the caption's time, which is the one that shows it.
        // The assertion then makes sure that another picture follows, since the checks look at the
        // next frame too.
        std::size_t i = 0;
        while (i < pictures.size() && pictures[i].t < caption.t) ++i;
        ASSERT_LT(i + 1, gif.areas.size()) << "caption " << caption.n;
        EXPECT_EQ(gif.disposals[i], DISPOSE_PREVIOUS) << "caption " << caption.n;
        EXPECT_EQ(gif.areas[i + 1], gif.changed[i + 1]) << "caption " << caption.n;
        EXPECT_NE(gif.areas[i + 1], (std::array<int, 4>{0, 0, kScreenWidth, kScreenHeight}))
            << "caption " << caption.n;
    }
}

TEST(GifRecorder, RunCutShortByAKeyInTheOpeningLeavesValidFiles) {
    TempDir dir;
    std::filesystem::create_directory(dir / "frames");
    HeadlessOptions slowMachine;
    // The cost of work and the key at half a second together have to end the run inside the
    // opening. The check on the last stage in the trace fails if a change to the demo's pace moves
    // the key elsewhere.
    slowMachine.workCostSeconds = 20e-6;
    slowMachine.keyTimes = {0.5};
    RecordedRun run;
    runDemoRecording(dir / "demo.gif", dir / "frames", slowMachine, run);
    ASSERT_FALSE(run.trace.of("stage").empty());
    EXPECT_EQ(run.trace.of("stage").back().name, "opening");
    expectGifOfTheRun(dir / "demo.gif", run);
    const auto pictures = run.trace.of("picture");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The file is found by the picture's own number n, while the trace's pictures are indexed
        // from 0.
        const auto png = readPng(dir / ("frames/" + frameFileName(pictures[i].n)));
        ASSERT_NE(png, nullptr) << "picture " << pictures[i].n;
        EXPECT_TRUE(*png == *rgbOf(*run.trace.pictures[i])) << "picture " << pictures[i].n;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "frames/frames.ffconcat"));
}

}  // namespace
}  // namespace codedemo
