#include "outputs/gif_recorder.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "outputs/gif_lzw.h"

namespace codedemo {

namespace {

// Delays are stored in 16 bits of centiseconds.
constexpr long long kLongestDelay = 65535;
constexpr int kLongestSide = 65535;
constexpr int kMaxColours = 256;

enum Disposal : std::uint8_t { kKeep = 1, kRestorePrevious = 3 };

// The file's block introducers and extension labels.
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::uint8_t kApplication = 0xFF;
constexpr std::uint8_t kLoopSubBlock = 1;
constexpr int kLoopForever = 0;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kBlockEnd = 0;  // the empty sub-block
constexpr std::size_t kLongestSubBlock = 255;

// The packed fields of the screen and image descriptors and the graphic
// control extension.
constexpr std::uint8_t kHasColourTable = 0x80;
constexpr std::uint8_t kEightBitColours = 7 << 4;  // bits per component, less one
constexpr int kDisposalShift = 2;
constexpr std::uint8_t kHasTransparency = 0x01;
constexpr std::uint8_t kGraphicControlBytes = 4;

long long centiseconds(double t) {
    return ticksAt(t, 100.0);
}

// The fewest bits (at least one) that number `count` entries.
int bitsFor(std::size_t count) {
    int bits = 1;
    while ((std::size_t{1} << bits) < count) ++bits;
    return bits;
}

std::uint32_t packed(Rgb c) {
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

struct StoredImage {
    std::vector<std::uint8_t> pixels;
    std::vector<Rgb> palette;

    void assign(const IndexedImage& image) {
        pixels.assign(image.pixels,
                      image.pixels + static_cast<std::size_t>(image.width) * image.height);
        palette.assign(image.palette, image.palette + image.paletteSize);
    }
};

bool hasRepeats(const std::vector<Rgb>& palette) {
    std::array<std::uint32_t, kMaxColours> colours;
    std::transform(palette.begin(), palette.end(), colours.begin(), packed);
    std::sort(colours.begin(), colours.begin() + static_cast<std::ptrdiff_t>(palette.size()));
    return std::adjacent_find(colours.begin(),
                              colours.begin() + static_cast<std::ptrdiff_t>(palette.size())) !=
           colours.begin() + static_cast<std::ptrdiff_t>(palette.size());
}

// Whether a pixel of one image shows another colour than the same pixel of
// another. With one palette and no colour in it twice, values are colours.
class ColourTest {
  public:
    ColourTest(const StoredImage& next, const StoredImage& shown)
        : byValue_(next.palette == shown.palette && !hasRepeats(next.palette)) {
        if (byValue_) return;
        std::transform(next.palette.begin(), next.palette.end(), next_.begin(), packed);
        std::transform(shown.palette.begin(), shown.palette.end(), shown_.begin(), packed);
    }
    bool byValue() const { return byValue_; }
    bool differs(std::uint8_t next, std::uint8_t shown) const {
        return byValue_ ? next != shown : next_[next] != shown_[shown];
    }

  private:
    bool byValue_;
    std::array<std::uint32_t, kMaxColours> next_{}, shown_{};
};

struct Area {
    int left = 0, top = 0, width = 0, height = 0;
};

Area changedArea(const StoredImage& next, const StoredImage& shown, const ColourTest& test,
                 int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    auto rowDiffers = [&](int y) {
        const std::uint8_t* a = &next.pixels[y * w];
        const std::uint8_t* b = &shown.pixels[y * w];
        if (test.byValue()) return std::memcmp(a, b, w) != 0;
        for (std::size_t x = 0; x < w; ++x)
            if (test.differs(a[x], b[x])) return true;
        return false;
    };
    int top = 0;
    while (top < height && !rowDiffers(top)) ++top;
    if (top == height) return {};
    int bottom = height - 1;
    while (!rowDiffers(bottom)) --bottom;
    int left = width - 1;
    int right = 0;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* a = &next.pixels[y * w];
        const std::uint8_t* b = &shown.pixels[y * w];
        for (int x = 0; x < left; ++x)
            if (test.differs(a[x], b[x])) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (test.differs(a[x], b[x])) {
                right = x;
                break;
            }
    }
    // A row that differs has a differing pixel, so left <= right here.
    left = std::min(left, right);
    return {left, top, right - left + 1, bottom - top + 1};
}

// Which values a frame draws, and whether any of its pixels stays as it is
// shown.
struct Drawn {
    std::array<std::uint8_t, kMaxColours> values{};
    bool keepsAny = false;
};

// One frame as it goes into the file.
struct FrameCode {
    Area area;
    int transparent = -1;    // none
    std::vector<Rgb> table;  // a table of its own; empty: the global one
    int codeSize = 2;
    std::vector<std::uint8_t> codes;

    std::size_t bytes() const {
        return codes.size() + codes.size() / kLongestSubBlock + 3 * table.size();
    }
};

// Appends bytes (without vector::insert, whose inlined form GCC 12 warns
// about wrongly).
void putBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, bytes, size);
}

void putWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putTable(std::vector<std::uint8_t>& out, const std::vector<Rgb>& table) {
    for (const Rgb& c : table) {
        out.push_back(c.red);
        out.push_back(c.green);
        out.push_back(c.blue);
    }
}

// The size of a colour table (2 to 256 entries, a power of two), in the
// packed fields of the screen and image descriptors.
std::uint8_t tableSizeField(std::size_t entries) {
    return static_cast<std::uint8_t>(bitsFor(entries) - 1);
}

}  // namespace

int gifAspectByte(PixelAspect aspect) {
    if (aspect.width <= 0 || aspect.height <= 0 || aspect.width == aspect.height) return 0;
    const double n = std::nearbyint(64.0 * aspect.width / aspect.height - 15.0);
    return static_cast<int>(std::clamp(n, 1.0, 255.0));
}

struct GifRecorder::Encoder {
    int width = kScreenWidth, height = kScreenHeight;
    PixelAspect aspect = pixelAspect(kScreenWidth, kScreenHeight);
    std::vector<Rgb> global;  // padded to a power of two
    std::array<int, kMaxColours> globalIndex{};
    std::vector<Rgb> indexedPalette;  // the palette globalIndex was made for
    bool headerWritten = false;

    // The latest picture, written once the next one (or the end) tells how
    // long it stood and whether it is to be taken back; what it is drawn
    // over; the picture just come.
    StoredImage pending, base, incoming;
    bool havePending = false, haveBase = false;
    FrameCode pendingCode, over[2];
    long long pendingFrom = 0;

    LzwEncoder lzw;
    std::vector<std::uint8_t> first, second;  // the ways to code each pixel
    std::vector<std::uint8_t> out;            // bytes on their way to the file

    void useGlobalTable(const std::vector<Rgb>& palette) {
        global = palette;
        global.resize(std::size_t{1} << bitsFor(std::max<std::size_t>(palette.size(), 2)));
    }

    // Where each value of palette stands in the global table, -1 where it
    // is not there.
    const std::array<int, kMaxColours>& globalIndexOf(const std::vector<Rgb>& palette) {
        if (palette == indexedPalette && !indexedPalette.empty()) return globalIndex;
        indexedPalette = palette;
        for (std::size_t v = 0; v < palette.size(); ++v) {
            auto it = std::find(global.begin(), global.end(), palette[v]);
            globalIndex[v] = it == global.end() ? -1 : static_cast<int>(it - global.begin());
        }
        return globalIndex;
    }

    // The frame that turns shown (null: nothing yet) into next.
    void encode(const StoredImage& next, const StoredImage* shown, FrameCode& code) {
        std::optional<ColourTest> test;
        if (shown != nullptr) test.emplace(next, *shown);
        code.area = frameArea(next, shown, test);
        const Drawn drawn = classify(next, shown, test, code.area);
        const bool useGlobal = chooseTable(next.palette, drawn, code);
        const std::size_t count = static_cast<std::size_t>(code.area.width) * code.area.height;
        toTableIndices(next.palette, useGlobal, code.transparent, count);
        lzw.encode(first.data(), second.data(), count, code.codeSize, code.codes);
    }

    // The whole picture for the first frame; else the rectangle that
    // differs, at least one pixel (a frame must hold one).
    Area frameArea(const StoredImage& next, const StoredImage* shown,
                   const std::optional<ColourTest>& test) const {
        if (shown == nullptr) return {0, 0, width, height};
        const Area area = changedArea(next, *shown, *test, width, height);
        return area.width == 0 ? Area{0, 0, 1, 1} : area;
    }

    // Copies the area's values into first and marks in second the pixels
    // that stay as they are shown; tells which values are drawn.
    Drawn classify(const StoredImage& next, const StoredImage* shown,
                   const std::optional<ColourTest>& test, const Area& area) {
        const std::size_t count = static_cast<std::size_t>(area.width) * area.height;
        first.resize(count);
        second.resize(count);
        if (shown == nullptr)
            return classifyBy(next, shown, area, [](std::uint8_t, std::uint8_t) { return true; });
        if (test->byValue())
            return classifyBy(next, shown, area,
                              [](std::uint8_t a, std::uint8_t b) { return a != b; });
        return classifyBy(next, shown, area,
                          [&](std::uint8_t a, std::uint8_t b) { return test->differs(a, b); });
    }

    template <typename Differs>
    Drawn classifyBy(const StoredImage& next, const StoredImage* shown, const Area& area,
                     Differs differs) {
        Drawn drawn;
        std::uint8_t* values = first.data();
        std::uint8_t* stays = second.data();
        for (int y = area.top; y < area.top + area.height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width + area.left;
            const std::uint8_t* now = &next.pixels[row];
            const std::uint8_t* before = shown != nullptr ? &shown->pixels[row] : now;
            for (int x = 0; x < area.width; ++x) {
                const std::uint8_t v = now[x];
                const bool keeps = !differs(v, before[x]);
                drawn.keepsAny |= keeps;
                if (!keeps) drawn.values[v] = 1;
                *values++ = v;
                *stays++ = keeps;
            }
        }
        return drawn;
    }

    // The global table serves when it holds every drawn colour and has an
    // entry to spare for "unchanged"; otherwise the frame brings its own,
    // one entry larger where its palette leaves none spare. Sets the
    // frame's table, transparent index and code size; true for the global
    // table.
    bool chooseTable(const std::vector<Rgb>& palette, const Drawn& drawn, FrameCode& code) {
        const auto& inGlobal = globalIndexOf(palette);
        bool useGlobal = true;
        std::bitset<kMaxColours> taken;
        for (std::size_t v = 0; v < palette.size() && useGlobal; ++v) {
            if (!drawn.values[v]) continue;
            if (inGlobal[v] < 0)
                useGlobal = false;
            else
                taken.set(static_cast<std::size_t>(inGlobal[v]));
        }
        auto spare = [&](std::size_t entries) {
            for (std::size_t e = 0; e < entries; ++e)
                if (!taken[e]) return static_cast<int>(e);
            return -1;
        };
        int transparent = -1;
        if (useGlobal && drawn.keepsAny) {
            transparent = spare(global.size());
            if (transparent < 0) useGlobal = false;
        }
        code.table.clear();
        if (!useGlobal) {
            taken.reset();
            for (std::size_t v = 0; v < kMaxColours; ++v) taken[v] = drawn.values[v] != 0;
            std::size_t entries = std::size_t{1}
                                  << bitsFor(std::max<std::size_t>(palette.size(), 2));
            if (drawn.keepsAny) {
                transparent = spare(entries);
                if (transparent < 0 && entries < kMaxColours) {
                    transparent = static_cast<int>(entries);
                    entries *= 2;
                }
            }
            code.table = palette;
            code.table.resize(entries);
        }
        code.transparent = transparent;
        code.codeSize = std::max(2, bitsFor(useGlobal ? global.size() : code.table.size()));
        return useGlobal;
    }

    // Turns the values in first (and the marks in second) into the two ways
    // of coding each pixel: its index in the table; a pixel that stays may
    // also be transparent, and must be where its colour is not in the table.
    void toTableIndices(const std::vector<Rgb>& palette, bool useGlobal, int transparent,
                        std::size_t count) {
        const auto& inGlobal = globalIndexOf(palette);
        std::array<std::uint8_t, kMaxColours> own{}, either{};
        for (std::size_t v = 0; v < palette.size(); ++v) {
            const int index = useGlobal ? inGlobal[v] : static_cast<int>(v);
            own[v] = static_cast<std::uint8_t>(std::max(index, 0));
            either[v] = static_cast<std::uint8_t>(index >= 0 ? index : transparent);
        }
        std::uint8_t* ways = first.data();
        std::uint8_t* otherWays = second.data();
        if (transparent < 0) {
            for (std::size_t i = 0; i < count; ++i) ways[i] = otherWays[i] = own[ways[i]];
            return;
        }
        const auto clear = static_cast<std::uint8_t>(transparent);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t v = ways[i];
            // All ones where the pixel stays, without a branch.
            const auto stays = static_cast<std::uint8_t>(-otherWays[i]);
            ways[i] = static_cast<std::uint8_t>((clear & stays) | (own[v] & ~stays));
            otherWays[i] = static_cast<std::uint8_t>((either[v] & stays) | (own[v] & ~stays));
        }
    }

    void writeHeader(OutputFile& file) {
        out.clear();
        const char signature[] = "GIF89a";
        putBytes(out, signature, 6);
        putWord(out, width);
        putWord(out, height);
        out.push_back(static_cast<std::uint8_t>(kHasColourTable | kEightBitColours |
                                                tableSizeField(global.size())));
        out.push_back(0);  // background: the first colour
        out.push_back(static_cast<std::uint8_t>(gifAspectByte(aspect)));
        putTable(out, global);
        // Play in a loop, as an animation shared on its own is expected to:
        // the application block players take a loop count from.
        const char application[] = "NETSCAPE2.0";
        out.push_back(kExtension);
        out.push_back(kApplication);
        out.push_back(sizeof application - 1);
        putBytes(out, application, sizeof application - 1);
        out.push_back(3);  // the loop sub-block's bytes: its kind and the count
        out.push_back(kLoopSubBlock);
        putWord(out, kLoopForever);
        out.push_back(kBlockEnd);
        file.write(out.data(), out.size());
        headerWritten = true;
    }

    void writeFrame(OutputFile& file, const FrameCode& code, Disposal disposal, int delay) {
        if (!headerWritten) writeHeader(file);
        out.clear();
        out.push_back(kExtension);
        out.push_back(kGraphicControl);
        out.push_back(kGraphicControlBytes);
        out.push_back(static_cast<std::uint8_t>((disposal << kDisposalShift) |
                                                (code.transparent >= 0 ? kHasTransparency : 0)));
        putWord(out, delay);
        out.push_back(static_cast<std::uint8_t>(std::max(code.transparent, 0)));
        out.push_back(kBlockEnd);
        out.push_back(kImageSeparator);
        putWord(out, code.area.left);
        putWord(out, code.area.top);
        putWord(out, code.area.width);
        putWord(out, code.area.height);
        if (code.table.empty()) {
            out.push_back(0);
        } else {
            out.push_back(
                static_cast<std::uint8_t>(kHasColourTable | tableSizeField(code.table.size())));
            putTable(out, code.table);
        }
        out.push_back(static_cast<std::uint8_t>(code.codeSize));
        for (std::size_t at = 0; at < code.codes.size(); at += kLongestSubBlock) {
            const std::size_t n = std::min(kLongestSubBlock, code.codes.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            putBytes(out, code.codes.data() + at, n);
        }
        out.push_back(kBlockEnd);
        file.write(out.data(), out.size());
    }

    // A picture standing longer than one delay can say is continued by
    // frames that change nothing.
    void writePending(OutputFile& file, Disposal disposal, long long until) {
        long long delay = std::max(0LL, until - pendingFrom);
        writeFrame(file, pendingCode, disposal, static_cast<int>(std::min(delay, kLongestDelay)));
        if (delay <= kLongestDelay) return;
        FrameCode nothing;
        nothing.area = {0, 0, 1, 1};
        nothing.transparent = 0;
        nothing.codeSize = std::max(2, bitsFor(global.size()));
        const std::uint8_t value = 0;
        lzw.encode(&value, &value, 1, nothing.codeSize, nothing.codes);
        for (delay -= kLongestDelay; delay > 0; delay -= kLongestDelay)
            writeFrame(file, nothing, kKeep, static_cast<int>(std::min(delay, kLongestDelay)));
    }

    void add(OutputFile& file, long long at) {
        if (!havePending) {
            useGlobalTable(incoming.palette);
            encode(incoming, nullptr, pendingCode);
            std::swap(pending, incoming);
            havePending = true;
            pendingFrom = at;
            return;
        }
        // The new picture is drawn over the pending one, or over what the
        // pending one was drawn over when that is taken back: whichever
        // codes shorter.
        encode(incoming, &pending, over[0]);
        bool restore = false;
        if (haveBase && at - pendingFrom <= kLongestDelay) {
            encode(incoming, &base, over[1]);
            restore = over[1].bytes() < over[0].bytes();
        }
        writePending(file, restore ? kRestorePrevious : kKeep, at);
        std::swap(pendingCode, over[restore ? 1 : 0]);
        if (!restore) {
            std::swap(base, pending);
            haveBase = true;
        }
        std::swap(pending, incoming);
        pendingFrom = at;
    }
};

GifRecorder::GifRecorder(const std::string& path, PictureView& view, InterruptFlag* interrupt)
    : Recorder(view), file_(path, interrupt), encoder_(std::make_unique<Encoder>()) {
    encoder_->width = view.width();
    encoder_->height = view.height();
    encoder_->aspect = view.aspect();
    if (encoder_->width < 1 || encoder_->height < 1 || encoder_->width > kLongestSide ||
        encoder_->height > kLongestSide)
        throw OutputFailure{file_.shown(), "a GIF cannot hold pictures of that size"};
}

GifRecorder::~GifRecorder() = default;

void GifRecorder::add(double from, int /*n*/, const Picture& picture) {
    if (failure_) return;
    const IndexedImage image = view().view(picture);
    if (image.width != encoder_->width || image.height != encoder_->height) {
        failure_ = OutputFailure{file_.shown(), "the recorded pictures changed their size"};
        return;
    }
    encoder_->incoming.assign(image);
    encoder_->add(file_, centiseconds(from));
}

void GifRecorder::finish(double until) {
    if (!failure_) {
        encoder_->writePending(file_, kKeep, centiseconds(until));
        file_.write(&kTrailer, 1);
    }
    if (failure_ || !file_.ok()) {
        const OutputFailure error = failure_ ? *failure_ : file_.failure();
        file_.discard();
        throw error;
    }
    file_.commit();
}

}  // namespace codedemo
