// The built-in data stream: its groups, the monster pictures, the lettering
// rules and the schedules, all checked from the numbers themselves.
#include "core/demo_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/demo_state.h"
#include "core/sprites.h"
#include "machine/fault.h"
#include "show/captions.h"
#include "show/logo.h"
#include "show/monsters.h"

namespace codedemo {
namespace {

// A view of the numbers from begin up to but not including end, counted from zero, so the end of
// one group serves as the start of the next.
std::span<const int> group(std::size_t begin, std::size_t end) {
    return std::span<const int>(demoData()).subspan(begin, end - begin);
}

// std::span has no operator==, so slices are copied into vectors before EXPECT_EQ compares them.
std::vector<int> asVector(std::span<const int> s) {
    return {s.begin(), s.end()};
}

TEST(DemoData, GroupsEndWhereTheirReadersStop) {
    // The ends add up from the layout: a frame is 3 leading numbers and 26 * 13 = 338 pixels, so
    // three frames take 3 * 341 = 1023. The lettering adds 90 segments of 7 numbers, 630 in all,
    // and ends at 1653.
    EXPECT_EQ(kDemoDataCount, 1690u);
    EXPECT_EQ(kSpriteDataEnd, 1023u);
    EXPECT_EQ(kLogoDataEnd, 1653u);
    EXPECT_EQ(kTrackDataEnd, 1673u);
    EXPECT_EQ(kCaptionDataEnd, 1682u);

    // All loaders share this one state, and each starts reading where the one before stopped. They
    // must run in the order of the groups, or the positions checked after each call would not line
    // up.
    DemoState state;
    loadSpriteFrames(state);
    EXPECT_EQ(state.data.position(), kSpriteDataEnd);
    loadLogo(state);
    EXPECT_EQ(state.data.position(), kLogoDataEnd);
    loadMonsterTracks(state);
    EXPECT_EQ(state.data.position(), kTrackDataEnd);
    loadCaptionSchedule(state);
    EXPECT_EQ(state.data.position(), kCaptionDataEnd);
    // The credit times are the last eight numbers.
    EXPECT_EQ(kDemoDataCount - kCaptionDataEnd, 8u);

    // Both bounds are reached: the track numbers hold -1 as well as 100.
    for (int v : demoData()) {
        EXPECT_GE(v, -1);
        EXPECT_LE(v, 100);
    }
}

TEST(DemoData, StreamReadsForwardsAndRefusesToRunPastItsEnd) {
    DataStream stream;
    // The values are small whole numbers, which a float holds exactly, so plain equality is
    // enough. ASSERT stops at the first mismatch, as a stream that has slipped would fail on
    // nearly every later number too.
    for (std::size_t i = 0; i < kDemoDataCount; ++i)
        ASSERT_EQ(stream.next(), static_cast<float>(demoData()[i])) << "number " << i + 1;
    try {
        // The loop has used up all kDemoDataCount numbers, so this read is the first one past the
        // end.
        stream.next();
        FAIL() << "read past the end";
    } catch (const Fault& fault) {
        EXPECT_STREQ(fault.what(), "Out of DATA");
    }
}

TEST(DemoData, TracksAndSchedules) {
    EXPECT_EQ(asVector(group(kLogoDataEnd, kTrackDataEnd)),
              (std::vector<int>{10, 10, 1,   1,  30, 40, 1,   1,  50, 60,
                                1,  1,  100, 20, -1, 1,  100, 60, -1, -1}));
    auto captions = asVector(group(kTrackDataEnd, kCaptionDataEnd));
    auto credits = asVector(group(kCaptionDataEnd, kDemoDataCount));
    EXPECT_EQ(captions, (std::vector<int>{4, 6, 10, 12, 16, 18, 20, 24, 25}));
    EXPECT_EQ(credits, (std::vector<int>{0, 1, 4, 5, 8, 9, 12, 13}));
    // Strictly rising, so no two entries of a schedule are equal.
    EXPECT_TRUE(std::adjacent_find(captions.begin(), captions.end(), std::greater_equal<>()) ==
                captions.end());
    // adjacent_find with greater_equal stops at the first pair whose left number is not below its
    // right one. Reaching the end therefore proves a strict rise; a repeated 4, 4 would stop it.
    EXPECT_TRUE(std::adjacent_find(credits.begin(), credits.end(), std::greater_equal<>()) ==
                credits.end());
}

// --- Monster pictures ---

using Picture13 = std::vector<std::string>;

// One string per row, 13 rows of 26 characters: '.' is value 0, 'B' is 1, 'R' is 12 and 'X' is 15.
// The R and X cells sit in the same places in all three pictures; only the B cells move.
const Picture13 kFrame0 = {
    "..........B..B............", "B.........B..B...........B", "BB.......BB..BB.........BB",
    "BBBB...BBBBBBBBBB....BBBBB", ".BBBBB.BBRRBBRRBB.BBBBBBB.", "..BBBBBBRRRBBRRRBBBBBBBB..",
    "....BBBBBBBBBBBBBBBBB.....", "......BBBBBBBBBBBB........", "........XXXXXXXX..........",
    "........XX....XX..........", ".........X....X...........", ".........R....R...........",
    "..........................",
};
const Picture13 kFrame1 = {
    "..........B..B............", "..........B..B............", ".........BB..BB...........",
    ".......BBBBBBBBBB.........", ".......BBRRBBRRBB.........", "..BBBBBBRRRBBRRRBBBBBBBB..",
    ".BBBBBBBBBBBBBBBBBBBBBBBB.", "BBBBBBBBBBBBBBBBBBBBBBBBB.", "B.......XXXXXXXX.........B",
    "........XX....XX..........", ".........X....X...........", ".........R....R...........",
    "..........................",
};
const Picture13 kFrame2 = {
    "..........B..B............", "..........B..B............", ".........BB..BB...........",
    ".......BBBBBBBBBB.........", ".......BBRRBBRRBB.........", "......BBRRRBBRRRBB........",
    "....BBBBBBBBBBBBBBBB......", "..BBBBBBBBBBBBBBBBBBBB....", "..BBBB..XXXXXXXX..BBBBBB..",
    ".BBB....XX....XX....BBBBB.", "BB.......X....X......BBBB.", "BB.......R....R.........BB",
    "B........................B",
};

// The stored frame, drawn back as characters.
Picture13 frameAsPicture(int frame) {
    // Frames lie back to back, each with its width at index 1, its height at index 2 and its
    // pixels from index 3 on.
    auto items = group(kSpriteItems * frame, kSpriteItems * (frame + 1));
    Picture13 rows;
    for (int r = 0; r < items[2]; ++r) {
        std::string row;
        for (int c = 0; c < items[1]; ++c) {
            // Pixels are stored row by row, so with a width of 26 the pixel at row 2, column 5 is
            // item 3 + 2 * 26 + 5 = 60.
            switch (items[3 + r * items[1] + c]) {
                case 0:
                    row += '.';
                    break;
                case 1:
                    row += 'B';
                    break;
                case 12:
                    row += 'R';
                    break;
                case 15:
                    row += 'X';
                    break;
                default:
                    // No picture contains '?', so an unexpected value shows up as a mismatch at
                    // its exact place.
                    row += '?';
            }
        }
        rows.push_back(row);
    }
    return rows;
}

struct FrameCase {
    int frame;
    const Picture13* picture;
    // Expected pixel counts: blue is the number of 1s, opaque the number of values other than 0.
    int blue, opaque;
};

TEST(DemoData, MonsterFramesMatchTheirPictures) {
    for (const FrameCase& c : {FrameCase{0, &kFrame0, 96, 122}, FrameCase{1, &kFrame1, 91, 117},
                               FrameCase{2, &kFrame2, 96, 122}}) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        auto items = group(kSpriteItems * c.frame, kSpriteItems * (c.frame + 1));
        EXPECT_EQ(items[0], 0);   // transparent colour
        EXPECT_EQ(items[1], 26);  // width
        EXPECT_EQ(items[2], 13);  // height
        EXPECT_EQ(frameAsPicture(c.frame), *c.picture);
        auto pixels = items.subspan(3);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1), c.blue);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 12), 12);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 15), 14);
        // The three counts above must make up this total, which leaves no room for a further
        // colour: 96 + 12 + 14 = 122 for frame 0, and 91 + 12 + 14 = 117 for frame 1.
        EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](int v) { return v != 0; }),
                  c.opaque);
    }
}

// --- Lettering ---

struct Glyph {
    int first, last;  // segments, 1-based
    int hole;         // first segment of the inner outline, 0 for none
    // Smallest and largest coordinates over all end points, both inclusive.
    int xMin, xMax, yMin, yMax;
    int colour;
};

// Listed from left to right, with segment ranges that follow on from 1 to 90 without a gap. The
// overlap check in letteringFaults relies on this order, as it compares each glyph with the entry
// before it.
const Glyph kGlyphs[] = {
    {1, 10, 7, 1, 4, 1, 5, 15},     {11, 18, 0, 5, 8, 2, 5, 15},    {19, 26, 0, 9, 12, 2, 5, 15},
    {27, 36, 33, 13, 16, 2, 6, 12}, {37, 46, 0, 17, 21, 2, 5, 12},  {47, 52, 0, 22, 25, 2, 5, 12},
    {53, 62, 0, 26, 29, 1, 5, 12},  {63, 74, 0, 30, 34, 2, 6, 12},  {75, 78, 0, 35, 36, 1, 2, 15},
    {79, 82, 0, 37, 38, 1, 6, 15},  {83, 90, 87, 39, 42, 1, 6, 15},
};

struct Line {
    int x1, y1, z1, x2, y2, z2, colour;
};

using LogoNumbers = std::vector<int>;

// Segments count from 1 and take seven numbers each, so segment 90 fills indexes 623 to 629.
// Nothing is range-checked here; callers must know that the segment exists.
Line lineAt(const LogoNumbers& n, int segment) {
    const int* p = &n[7 * (segment - 1)];
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
}

// Each segment must end where the next begins, and the last must lead back to the first. Only x
// and y are compared, since depth has its own rule, and breaks are appended to faults.
void checkOutline(const LogoNumbers& n, int first, int last, std::vector<std::string>& faults) {
    for (int s = first; s <= last; ++s) {
        Line line = lineAt(n, s);
        Line next = lineAt(n, s == last ? first : s + 1);
        if (line.x2 != next.x1 || line.y2 != next.y1)
            faults.push_back("outline breaks after segment " + std::to_string(s));
    }
}

// Every rule the lettering must keep; empty when all hold.
std::vector<std::string> letteringFaults(const LogoNumbers& n) {
    std::vector<std::string> faults;
    // Returns at once because lineAt would read outside a shorter list; 630 is 90 segments of 7
    // numbers.
    if (n.size() != 630) return {"not 90 segments"};
    for (int s = 1; s <= 90; ++s) {
        Line l = lineAt(n, s);
        std::string at = " at segment " + std::to_string(s);
        if (l.z1 != 1 || l.z2 != 1) faults.push_back("depth" + at);
        // Exactly one coordinate may stay the same. The two tests agree when both stay, which is a
        // point, or when neither does, which is a diagonal.
        if ((l.x1 == l.x2) == (l.y1 == l.y2))
            faults.push_back("neither horizontal nor vertical" + at);
        if (std::abs(l.x2 - l.x1) + std::abs(l.y2 - l.y1) < 1) faults.push_back("length" + at);
        // Colours come in three runs: segments 1 to 26 are 15, 27 to 74 are 12, and 75 to 90 are
        // 15 again.
        int runColour = s <= 26 ? 15 : s <= 74 ? 12 : 15;
        if (l.colour != runColour) faults.push_back("colour" + at);
    }
    int outlines = 0;
    // Starting from 0 means the first glyph has to begin at x = 1 or further right.
    int previousXMax = 0;
    for (const Glyph& g : kGlyphs) {
        std::string which = " of glyph starting at segment " + std::to_string(g.first);
        // A hole splits the range in two: segments 27 to 36 with hole 33 give an outer outline 27
        // to 32 and an inner one 33 to 36, each closed on its own.
        int outerLast = g.hole ? g.hole - 1 : g.last;
        checkOutline(n, g.first, outerLast, faults);
        ++outlines;
        if (g.hole) {
            checkOutline(n, g.hole, g.last, faults);
            ++outlines;
        }
        // These start values lie outside every extent in kGlyphs, so the first segment replaces
        // them.
        int xMin = 99, xMax = -99, yMin = 99, yMax = -99;
        for (int s = g.first; s <= g.last; ++s) {
            Line l = lineAt(n, s);
            xMin = std::min({xMin, l.x1, l.x2});
            xMax = std::max({xMax, l.x1, l.x2});
            yMin = std::min({yMin, l.y1, l.y2});
            yMax = std::max({yMax, l.y1, l.y2});
            if (l.colour != g.colour) faults.push_back("glyph colour" + which);
        }
        if (xMin != g.xMin || xMax != g.xMax || yMin != g.yMin || yMax != g.yMax)
            faults.push_back("extent" + which);
        // Even a shared column counts as an overlap: the first glyph ends at x = 4, so the second
        // may start at 5 but not at 4.
        if (xMin <= previousXMax) faults.push_back("overlaps its left neighbour" + which);
        previousXMax = xMax;
    }
    // Eleven glyphs give eleven outer outlines, and the three with a hole add one more each.
    if (outlines != 14) faults.push_back("not 14 outlines");
    return faults;
}

// Returns a fresh copy, which the breakages below can alter without touching the built-in data.
LogoNumbers logoNumbers() {
    return asVector(group(kSpriteDataEnd, kLogoDataEnd));
}

TEST(DemoData, LetteringKeepsEveryRule) {
    EXPECT_EQ(letteringFaults(logoNumbers()), std::vector<std::string>{});
}

// Each rule, broken once, is caught: the checks above are not vacuous.
TEST(DemoData, LetteringCheckCatchesABrokenSegment) {
    struct Breakage {
        const char* name;
        std::function<void(LogoNumbers&)> apply;
        const char* fault;
    };
    // Index of a field, with segment and field both counted from 1 in the order of Line: x1, y1,
    // z1, x2, y2, z2, colour. So field(76, 5), the y2 of segment 76, is 7 * 75 + 4 = 529.
    auto field = [](int segment, int f) { return 7 * (segment - 1) + (f - 1); };
    // Each fault text is only a fragment of the message expected. The open outline breaks segment
    // 90, the last of its outline, so it tests the step back to the first segment, 87.
    const Breakage breakages[] = {
        {"diagonal", [&](LogoNumbers& n) { n[field(1, 5)] += 1; }, "neither horizontal"},
        {"zero length", [&](LogoNumbers& n) { n[field(79, 4)] = n[field(79, 1)]; }, "length"},
        {"depth", [&](LogoNumbers& n) { n[field(40, 6)] = 2; }, "depth"},
        {"colour run", [&](LogoNumbers& n) { n[field(27, 7)] = 15; }, "colour"},
        {"open outline", [&](LogoNumbers& n) { n[field(90, 5)] += 1; }, "outline breaks"},
        {"extent",
         [&](LogoNumbers& n) {
             // The apostrophe, one unit taller and still closed.
             n[field(76, 5)] = n[field(77, 2)] = n[field(77, 5)] = n[field(78, 2)] = 3;
         },
         "extent"},
        {"overlap",
         [&](LogoNumbers& n) {
             // Moves the whole second glyph one unit left, so its outline stays closed but its
             // span of 5 to 8 becomes 4 to 7 and meets the first glyph at x = 4.
             for (int s = 11; s <= 18; ++s) {
                 n[field(s, 1)] -= 1;
                 n[field(s, 4)] -= 1;
             }
         },
         "overlaps"},
    };
    for (const Breakage& b : breakages) {
        SCOPED_TRACE(b.name);
        // Taken anew for each breakage, so that no earlier change remains in the numbers.
        LogoNumbers n = logoNumbers();
        b.apply(n);
        auto faults = letteringFaults(n);
        // One change may break several rules, so the expected fault need only be among those
        // found. The shifted glyph, for instance, also misses its extent in kGlyphs.
        EXPECT_TRUE(
            std::any_of(faults.begin(), faults.end(),
                        [&](const std::string& f) { return f.find(b.fault) != std::string::npos; }))
            << "no \"" << b.fault << "\" among " << faults.size() << " faults";
    }
}

}  // namespace
}  // namespace codedemo
