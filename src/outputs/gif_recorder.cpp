#include "outputs/gif_recorder.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace codedemo {

namespace {

// Delays are stored in 16 bits of centiseconds.
constexpr long long kLongestDelay = 65535;
constexpr int kLongestSide = 65535;
constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;
constexpr int kMaxColours = 256;
// How many other ways through the dictionary one match may try where
// unchanged pixels can be coded either way: a few find nearly every longer
// match, more only cost time.
constexpr int kMatchBranches = 8;

enum Disposal : std::uint8_t { kKeep = 1, kRestorePrevious = 3 };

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

// GIF's variable-length LZW. Each pixel may be given two ways (the same
// value twice when it has only one): every match follows whichever way the
// dictionary continues further, so a pixel that may be either transparent
// or its own colour takes the one that makes the longer string.
class LzwEncoder {
  public:
    // Codes `count` pixels into out, the bare code stream.
    void encode(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                int codeSize, std::vector<std::uint8_t>& out) {
        out.clear();
        out_ = &out;
        codeSize_ = codeSize;
        const int clear = 1 << codeSize;
        const int endCode = clear + 1;
        children_.resize(static_cast<std::size_t>(kMaxCodes) << codeSize);
        bits_ = 0;
        bitCount_ = 0;

        put(clear, codeSize + 1);
        restart();
        for (std::size_t at = 0; at < count;) {
            const Match match = longestMatch(first, second, at, count);
            if (previous_ >= 0 && next_ < kMaxCodes) {
                // The decoder learns the previous string followed by this
                // one's first value: it is learnt here at the same moment.
                children_[row(previous_) | match.firstValue] = static_cast<std::uint16_t>(next_);
                ++next_;
                if (next_ < kMaxCodes) std::fill_n(&children_[row(next_)], 1 << codeSize, 0);
                if (next_ > (1 << width_) && width_ < kMaxCodeBits) ++width_;
            }
            put(match.code, width_);
            previous_ = match.code;
            at += match.length;
            if (next_ == kMaxCodes) {
                put(clear, kMaxCodeBits);
                restart();
            }
        }
        // The decoder widens its codes as it counts them, the end code too.
        if (previous_ >= 0 && next_ + 1 > (1 << width_) && width_ < kMaxCodeBits) ++width_;
        put(endCode, width_);
        if (bitCount_ > 0) out.push_back(static_cast<std::uint8_t>(bits_));
    }

  private:
    struct Match {
        int code;
        std::size_t length;
        std::uint8_t firstValue;
    };

    std::size_t row(int code) const { return static_cast<std::size_t>(code) << codeSize_; }

    // Empties the single values' rows and the next code's; every other
    // code's row is emptied as the code is made.
    void restart() {
        next_ = (1 << codeSize_) + 2;
        width_ = codeSize_ + 1;
        previous_ = -1;
        std::fill_n(children_.begin(), row(1 << codeSize_), 0);
        std::fill_n(&children_[row(next_)], 1 << codeSize_, 0);
    }

    // The code that follows `code` with value v in a string that starts
    // with `root`, 0 for none. Beside the dictionary's own codes, the one it
    // is about to learn serves: the previous string followed by this
    // string's first value.
    int childOf(int code, std::uint8_t v, std::uint8_t root) const {
        if (code == previous_ && v == root && next_ < kMaxCodes) return next_;
        return children_[row(code) | v];
    }

    Match longestMatch(const std::uint8_t* first, const std::uint8_t* second, std::size_t from,
                       std::size_t count) {
        Match best{first[from], 1, first[from]};
        int branches = 0;
        branches_.clear();
        if (second[from] != first[from]) branches_.push_back({second[from], 1, second[from]});
        branches_.push_back(best);
        while (!branches_.empty()) {
            const Match start = branches_.back();
            branches_.pop_back();
            const std::uint8_t root = start.firstValue;
            int code = start.code;
            std::size_t length = start.length;
            for (;;) {
                if (length > best.length) best = {code, length, root};
                const std::size_t at = from + length;
                if (at == count) break;
                const int one = childOf(code, first[at], root);
                const int other = second[at] != first[at] ? childOf(code, second[at], root) : 0;
                if (one != 0 && other != 0 && branches < kMatchBranches) {
                    ++branches;
                    branches_.push_back({other, length + 1, root});
                }
                code = one != 0 ? one : other;
                if (code == 0) break;
                ++length;
            }
        }
        return best;
    }

    void put(int code, int width) {
        bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
        bitCount_ += width;
        while (bitCount_ >= 8) {
            out_->push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // The dictionary: the code of each string followed by each value, 0
    // for none (no string continues into a single value's code).
    std::vector<std::uint16_t> children_;
    std::vector<Match> branches_;
    std::vector<std::uint8_t>* out_ = nullptr;
    int codeSize_ = 2;
    int next_ = 0;       // the code the dictionary learns next
    int width_ = 3;      // of the codes now
    int previous_ = -1;  // the code before, none after a clear
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
};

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

// One frame as it goes into the file.
struct FrameCode {
    Area area;
    int transparent = -1;    // none
    std::vector<Rgb> table;  // a table of its own; empty: the global one
    int codeSize = 2;
    std::vector<std::uint8_t> codes;

    std::size_t bytes() const { return codes.size() + codes.size() / 255 + 3 * table.size(); }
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

// Table bits in the packed field of the screen and image descriptors.
std::uint8_t tableField(std::size_t entries) {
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
        Area area{0, 0, width, height};
        if (shown != nullptr) {
            test.emplace(next, *shown);
            area = changedArea(next, *shown, *test, width, height);
            if (area.width == 0) area = {0, 0, 1, 1};
        }
        code.area = area;
        const std::size_t count = static_cast<std::size_t>(area.width) * area.height;
        first.resize(count);
        second.resize(count);

        // Which values are drawn, and which pixels stay as they are shown
        // (marked in second for now).
        std::array<std::uint8_t, kMaxColours> drawn{};
        bool keepsAny = false;
        auto classify = [&](auto differs) {
            std::uint8_t* values = first.data();
            std::uint8_t* stays = second.data();
            for (int y = area.top; y < area.top + area.height; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * width + area.left;
                const std::uint8_t* now = &next.pixels[row];
                const std::uint8_t* before = shown != nullptr ? &shown->pixels[row] : now;
                for (int x = 0; x < area.width; ++x) {
                    const std::uint8_t v = now[x];
                    const bool keeps = !differs(v, before[x]);
                    keepsAny |= keeps;
                    if (!keeps) drawn[v] = 1;
                    *values++ = v;
                    *stays++ = keeps;
                }
            }
        };
        if (shown == nullptr)
            classify([](std::uint8_t, std::uint8_t) { return true; });
        else if (test->byValue())
            classify([](std::uint8_t a, std::uint8_t b) { return a != b; });
        else
            classify([&](std::uint8_t a, std::uint8_t b) { return test->differs(a, b); });

        // The global table serves when it holds every drawn colour and has
        // an entry to spare for "unchanged"; otherwise the frame brings its
        // own, one entry larger where its palette leaves none spare.
        const auto& inGlobal = globalIndexOf(next.palette);
        bool useGlobal = true;
        std::bitset<kMaxColours> taken;
        for (std::size_t v = 0; v < next.palette.size() && useGlobal; ++v) {
            if (!drawn[v]) continue;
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
        if (useGlobal && keepsAny) {
            transparent = spare(global.size());
            if (transparent < 0) useGlobal = false;
        }
        code.table.clear();
        if (!useGlobal) {
            taken.reset();
            for (std::size_t v = 0; v < kMaxColours; ++v) taken[v] = drawn[v] != 0;
            std::size_t entries = std::size_t{1}
                                  << bitsFor(std::max<std::size_t>(next.palette.size(), 2));
            if (keepsAny) {
                transparent = spare(entries);
                if (transparent < 0 && entries < kMaxColours) {
                    transparent = static_cast<int>(entries);
                    entries *= 2;
                }
            }
            code.table = next.palette;
            code.table.resize(entries);
        }
        code.transparent = transparent;
        code.codeSize = std::max(2, bitsFor(useGlobal ? global.size() : code.table.size()));

        // Each value's index in the table; a pixel that stays may also be
        // transparent, and must be where its colour is not in the table.
        std::array<std::uint8_t, kMaxColours> own{}, either{};
        for (std::size_t v = 0; v < next.palette.size(); ++v) {
            const int index = useGlobal ? inGlobal[v] : static_cast<int>(v);
            own[v] = static_cast<std::uint8_t>(std::max(index, 0));
            either[v] = static_cast<std::uint8_t>(index >= 0 ? index : transparent);
        }
        std::uint8_t* ways = first.data();
        std::uint8_t* otherWays = second.data();
        if (transparent < 0) {
            for (std::size_t i = 0; i < count; ++i) ways[i] = otherWays[i] = own[ways[i]];
        } else {
            const auto clear = static_cast<std::uint8_t>(transparent);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t v = ways[i];
                // All ones where the pixel stays, without a branch.
                const auto stays = static_cast<std::uint8_t>(-otherWays[i]);
                ways[i] = static_cast<std::uint8_t>((clear & stays) | (own[v] & ~stays));
                otherWays[i] = static_cast<std::uint8_t>((either[v] & stays) | (own[v] & ~stays));
            }
        }
        lzw.encode(first.data(), second.data(), count, code.codeSize, code.codes);
    }

    void writeHeader(OutputFile& file) {
        out.clear();
        const char signature[] = "GIF89a";
        putBytes(out, signature, 6);
        putWord(out, width);
        putWord(out, height);
        // A global table, of 8-bit colour components.
        out.push_back(static_cast<std::uint8_t>(0x80 | 0x70 | tableField(global.size())));
        out.push_back(0);  // background: the first colour
        out.push_back(static_cast<std::uint8_t>(gifAspectByte(pixelAspect(width, height))));
        putTable(out, global);
        // Play in a loop, as an animation shared on its own is expected to.
        const char application[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00";
        putBytes(out, application, sizeof application - 1);
        file.write(out.data(), out.size());
        headerWritten = true;
    }

    void writeFrame(OutputFile& file, const FrameCode& code, Disposal disposal, int delay) {
        if (!headerWritten) writeHeader(file);
        out.clear();
        // The graphic control extension: disposal, transparency, delay.
        out.push_back(0x21);
        out.push_back(0xF9);
        out.push_back(4);
        out.push_back(static_cast<std::uint8_t>((disposal << 2) | (code.transparent >= 0)));
        putWord(out, delay);
        out.push_back(static_cast<std::uint8_t>(std::max(code.transparent, 0)));
        out.push_back(0);
        out.push_back(0x2C);
        putWord(out, code.area.left);
        putWord(out, code.area.top);
        putWord(out, code.area.width);
        putWord(out, code.area.height);
        if (code.table.empty()) {
            out.push_back(0);
        } else {
            out.push_back(static_cast<std::uint8_t>(0x80 | tableField(code.table.size())));
            putTable(out, code.table);
        }
        out.push_back(static_cast<std::uint8_t>(code.codeSize));
        for (std::size_t at = 0; at < code.codes.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, code.codes.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            putBytes(out, code.codes.data() + at, n);
        }
        out.push_back(0);
        file.write(out.data(), out.size());
    }

    // A picture standing longer
    // than one delay can say is continued by frames that change nothing.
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
    if (encoder_->width < 1 || encoder_->height < 1 || encoder_->width > kLongestSide ||
        encoder_->height > kLongestSide)
        throwCannotWrite(file_.shown(), "a GIF cannot hold pictures of that size");
}

GifRecorder::~GifRecorder() = default;

void GifRecorder::add(double from, int /*n*/, const Picture& picture) {
    if (failure_) return;
    const IndexedImage image = view().view(picture);
    if (image.width != encoder_->width || image.height != encoder_->height) {
        failure_ = WriteError(file_.shown(), "the recorded pictures changed their size");
        return;
    }
    encoder_->incoming.assign(image);
    encoder_->add(file_, centiseconds(from));
}

void GifRecorder::finish(double until) {
    if (!failure_) {
        encoder_->writePending(file_, kKeep, centiseconds(until));
        file_.write("\x3B", 1);
    }
    if (failure_ || !file_.ok()) {
        const WriteError error = failure_ ? *failure_ : file_.failure();
        file_.discard();
        throw error;
    }
    file_.commit();
}

}  // namespace codedemo
