#include "core/demo_data.h"

#include <string_view>

#include "machine/display.h"
#include "machine/fault.h"

namespace codedemo {

namespace {

// --- Monster pictures -------------------------------------------------------
// One character per pixel: '.' is 0 (transparent and background), 'B' blue
// (1), 'R' light red (12), 'X' white (15). Row 0 is the top row.

constexpr int kFrameTransparent = 0;
constexpr int kFrameWidth = 26;
constexpr int kFrameHeight = 13;

using FramePicture = std::array<std::string_view, kFrameHeight>;

constexpr std::array<FramePicture, 3> kMonsterFrames{{
    {
        "..........B..B............",
        "B.........B..B...........B",
        "BB.......BB..BB.........BB",
        "BBBB...BBBBBBBBBB....BBBBB",
        ".BBBBB.BBRRBBRRBB.BBBBBBB.",
        "..BBBBBBRRRBBRRRBBBBBBBB..",
        "....BBBBBBBBBBBBBBBBB.....",
        "......BBBBBBBBBBBB........",
        "........XXXXXXXX..........",
        "........XX....XX..........",
        ".........X....X...........",
        ".........R....R...........",
        "..........................",
    },
    {
        "..........B..B............",
        "..........B..B............",
        ".........BB..BB...........",
        ".......BBBBBBBBBB.........",
        ".......BBRRBBRRBB.........",
        "..BBBBBBRRRBBRRRBBBBBBBB..",
        ".BBBBBBBBBBBBBBBBBBBBBBBB.",
        "BBBBBBBBBBBBBBBBBBBBBBBBB.",
        "B.......XXXXXXXX.........B",
        "........XX....XX..........",
        ".........X....X...........",
        ".........R....R...........",
        "..........................",
    },
    {
        "..........B..B............",
        "..........B..B............",
        ".........BB..BB...........",
        ".......BBBBBBBBBB.........",
        ".......BBRRBBRRBB.........",
        "......BBRRRBBRRRBB........",
        "....BBBBBBBBBBBBBBBB......",
        "..BBBBBBBBBBBBBBBBBBBB....",
        "..BBBB..XXXXXXXX..BBBBBB..",
        ".BBB....XX....XX....BBBBB.",
        "BB.......X....X......BBBB.",
        "BB.......R....R.........BB",
        "B........................B",
    },
}};

constexpr int pixelValue(char c) {
    switch (c) {
        case '.':
            return 0;
        case 'B':
            return 1;
        case 'R':
            return 12;
        case 'X':
            return 15;
    }
    // Reached only for a mistyped picture, which then fails to compile.
    throw "unknown pixel character";
}

// --- Logo lettering ---------------------------------------------------------
// "Pun party '10": three white glyphs, five red, three white, each drawn as
// closed outlines of horizontal and vertical lines on a 42 x 6 grid. Every
// line starts where the one before it ends; the last line of an outline
// returns to its first point.

constexpr int kRed = kLightRed;

struct LogoLine {
    int x1, y1, z1, x2, y2, z2, colour;
};

constexpr LogoLine kLogoLines[] = {
    // "P", outer outline
    {1, 1, 1, 4, 1, 1, kWhite},
    {4, 1, 1, 4, 4, 1, kWhite},
    {4, 4, 1, 2, 4, 1, kWhite},
    {2, 4, 1, 2, 5, 1, kWhite},
    {2, 5, 1, 1, 5, 1, kWhite},
    {1, 5, 1, 1, 1, 1, kWhite},
    // "P", hole
    {2, 2, 1, 3, 2, 1, kWhite},
    {3, 2, 1, 3, 3, 1, kWhite},
    {3, 3, 1, 2, 3, 1, kWhite},
    {2, 3, 1, 2, 2, 1, kWhite},
    // "u", outline
    {5, 2, 1, 6, 2, 1, kWhite},
    {6, 2, 1, 6, 4, 1, kWhite},
    {6, 4, 1, 7, 4, 1, kWhite},
    {7, 4, 1, 7, 2, 1, kWhite},
    {7, 2, 1, 8, 2, 1, kWhite},
    {8, 2, 1, 8, 5, 1, kWhite},
    {8, 5, 1, 5, 5, 1, kWhite},
    {5, 5, 1, 5, 2, 1, kWhite},
    // "n", outline
    {9, 2, 1, 12, 2, 1, kWhite},
    {12, 2, 1, 12, 5, 1, kWhite},
    {12, 5, 1, 11, 5, 1, kWhite},
    {11, 5, 1, 11, 3, 1, kWhite},
    {11, 3, 1, 10, 3, 1, kWhite},
    {10, 3, 1, 10, 5, 1, kWhite},
    {10, 5, 1, 9, 5, 1, kWhite},
    {9, 5, 1, 9, 2, 1, kWhite},
    // "p", outer outline
    {13, 2, 1, 16, 2, 1, kRed},
    {16, 2, 1, 16, 5, 1, kRed},
    {16, 5, 1, 14, 5, 1, kRed},
    {14, 5, 1, 14, 6, 1, kRed},
    {14, 6, 1, 13, 6, 1, kRed},
    {13, 6, 1, 13, 2, 1, kRed},
    // "p", hole
    {14, 3, 1, 15, 3, 1, kRed},
    {15, 3, 1, 15, 4, 1, kRed},
    {15, 4, 1, 14, 4, 1, kRed},
    {14, 4, 1, 14, 3, 1, kRed},
    // "a", outline: it passes its corner (18, 3) twice, so that the bowl
    // is drawn without a hole of its own.
    {18, 2, 1, 21, 2, 1, kRed},
    {21, 2, 1, 21, 5, 1, kRed},
    {21, 5, 1, 17, 5, 1, kRed},
    {17, 5, 1, 17, 3, 1, kRed},
    {17, 3, 1, 18, 3, 1, kRed},
    {18, 3, 1, 18, 4, 1, kRed},
    {18, 4, 1, 20, 4, 1, kRed},
    {20, 4, 1, 20, 3, 1, kRed},
    {20, 3, 1, 18, 3, 1, kRed},
    {18, 3, 1, 18, 2, 1, kRed},
    // "r", outline
    {22, 2, 1, 25, 2, 1, kRed},
    {25, 2, 1, 25, 3, 1, kRed},
    {25, 3, 1, 23, 3, 1, kRed},
    {23, 3, 1, 23, 5, 1, kRed},
    {23, 5, 1, 22, 5, 1, kRed},
    {22, 5, 1, 22, 2, 1, kRed},
    // "t", outline
    {26, 1, 1, 27, 1, 1, kRed},
    {27, 1, 1, 27, 2, 1, kRed},
    {27, 2, 1, 29, 2, 1, kRed},
    {29, 2, 1, 29, 3, 1, kRed},
    {29, 3, 1, 27, 3, 1, kRed},
    {27, 3, 1, 27, 4, 1, kRed},
    {27, 4, 1, 29, 4, 1, kRed},
    {29, 4, 1, 29, 5, 1, kRed},
    {29, 5, 1, 26, 5, 1, kRed},
    {26, 5, 1, 26, 1, 1, kRed},
    // "y", outline
    {30, 2, 1, 31, 2, 1, kRed},
    {31, 2, 1, 31, 3, 1, kRed},
    {31, 3, 1, 33, 3, 1, kRed},
    {33, 3, 1, 33, 2, 1, kRed},
    {33, 2, 1, 34, 2, 1, kRed},
    {34, 2, 1, 34, 6, 1, kRed},
    {34, 6, 1, 30, 6, 1, kRed},
    {30, 6, 1, 30, 5, 1, kRed},
    {30, 5, 1, 33, 5, 1, kRed},
    {33, 5, 1, 33, 4, 1, kRed},
    {33, 4, 1, 30, 4, 1, kRed},
    {30, 4, 1, 30, 2, 1, kRed},
    // the apostrophe, outline
    {35, 1, 1, 36, 1, 1, kWhite},
    {36, 1, 1, 36, 2, 1, kWhite},
    {36, 2, 1, 35, 2, 1, kWhite},
    {35, 2, 1, 35, 1, 1, kWhite},
    // "1", outline
    {37, 1, 1, 38, 1, 1, kWhite},
    {38, 1, 1, 38, 6, 1, kWhite},
    {38, 6, 1, 37, 6, 1, kWhite},
    {37, 6, 1, 37, 1, 1, kWhite},
    // "0", outer outline
    {39, 1, 1, 42, 1, 1, kWhite},
    {42, 1, 1, 42, 6, 1, kWhite},
    {42, 6, 1, 39, 6, 1, kWhite},
    {39, 6, 1, 39, 1, 1, kWhite},
    // "0", hole
    {40, 2, 1, 41, 2, 1, kWhite},
    {41, 2, 1, 41, 5, 1, kWhite},
    {41, 5, 1, 40, 5, 1, kWhite},
    {40, 5, 1, 40, 2, 1, kWhite},
};

// --- Show monster start points ----------------------------------------------

struct TrackStart {
    int x, y, dx, dy;
};

constexpr TrackStart kTrackStarts[] = {
    {10, 10, 1, 1}, {30, 40, 1, 1}, {50, 60, 1, 1}, {100, 20, -1, 1}, {100, 60, -1, -1},
};

// --- Schedules, in seconds of the stage clock -------------------------------

constexpr int kCaptionTimes[] = {4, 6, 10, 12, 16, 18, 20, 24, 25};
constexpr int kCreditTimes[] = {0, 1, 4, 5, 8, 9, 12, 13};

// --- The stream, assembled in reading order ---------------------------------

class StreamBuilder {
  public:
    constexpr void put(int value) { data_[size_++] = value; }
    // A group that does not end where the readers expect it is a build error.
    constexpr void groupEndsAt(std::size_t end) const {
        if (size_ != end) throw "data group has the wrong length";
    }
    constexpr const std::array<int, kDemoDataCount>& data() const { return data_; }

  private:
    std::array<int, kDemoDataCount> data_{};
    std::size_t size_ = 0;
};

constexpr std::array<int, kDemoDataCount> assembleStream() {
    StreamBuilder out;
    for (const FramePicture& frame : kMonsterFrames) {
        out.put(kFrameTransparent);
        out.put(kFrameWidth);
        out.put(kFrameHeight);
        for (std::string_view row : frame) {
            if (row.size() != kFrameWidth) throw "picture row of the wrong width";
            for (char c : row) out.put(pixelValue(c));
        }
    }
    out.groupEndsAt(kSpriteDataEnd);
    for (const LogoLine& s : kLogoLines) {
        for (int v : {s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, s.colour}) out.put(v);
    }
    out.groupEndsAt(kLogoDataEnd);
    for (const TrackStart& t : kTrackStarts) {
        for (int v : {t.x, t.y, t.dx, t.dy}) out.put(v);
    }
    out.groupEndsAt(kTrackDataEnd);
    for (int t : kCaptionTimes) out.put(t);
    out.groupEndsAt(kCaptionDataEnd);
    for (int t : kCreditTimes) out.put(t);
    out.groupEndsAt(kDemoDataCount);
    return out.data();
}

constexpr std::array<int, kDemoDataCount> kDemoData = assembleStream();

}  // namespace

const std::array<int, kDemoDataCount>& demoData() {
    return kDemoData;
}

float DataStream::next() {
    if (position_ >= kDemoData.size()) throw Fault(kOutOfData);
    return static_cast<float>(kDemoData[position_++]);
}

}  // namespace codedemo
