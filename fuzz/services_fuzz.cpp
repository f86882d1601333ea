// Drives the display, timer, keyboard and random-number services with call
// sequences decoded from the input. Every call must either do its work or
// raise its fault with the right message, and only for an argument it
// refuses; anything else (a crash, a hang, a sanitizer report, a wrong
// fault, a broken invariant) aborts.
//
// Input: a header (start time, work cost, key script), then calls, each an
// operation byte followed by its arguments. Numbers take one selector byte
// and sometimes a few more; see the readers below.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "frontends/headless/headless_frontend.h"
#include "machine/display.h"
#include "machine/fault.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"

namespace codedemo {
namespace {

constexpr int kMaxCalls = 512;
constexpr std::size_t kMaxText = 8192;

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "services_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <typename T>
    T raw() {
        std::uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // Small values cover every page, colour, text position, DAC index and
    // component; the rest are the edges of the integer range.
    int integer() {
        const std::uint8_t b = byte();
        if (b < 0xE0) return b - 16;  // -16..207
        constexpr int kEdges[] = {std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max(),
                                  -1,
                                  -2,
                                  255,
                                  256,
                                  63,
                                  64,
                                  -32768,
                                  32767,
                                  65535,
                                  -65536,
                                  1 << 30};
        const std::size_t n = b - 0xE0u;
        if (n < std::size(kEdges)) return kEdges[n];
        return raw<std::int32_t>();
    }

    // Coordinates: whole and fractional values on and around the page,
    // halves (which round to even), and every kind of extreme.
    double real() {
        const std::uint8_t b = byte();
        if (b < 0x80) {
            const auto v = raw<std::uint16_t>();
            return (static_cast<double>(v) - 1024.0) / 4.0;
        }
        if (b < 0xE0) return (b - 0x80) * 6.0 - 10.0;  // -10..560 in whole steps
        constexpr double kInf = std::numeric_limits<double>::infinity();
        constexpr double kMax = std::numeric_limits<double>::max();
        const double kEdges[] = {std::nan(""),
                                 kInf,
                                 -kInf,
                                 kMax,
                                 -kMax,
                                 1099511627776.5,  // beyond 2^40
                                 -1152921504606846976.0,
                                 1e300,
                                 -1e18,
                                 0.5,
                                 -0.5,
                                 319.5,
                                 199.5,
                                 320.0,
                                 200.0,
                                 std::numeric_limits<double>::denorm_min(),
                                 -0.0,
                                 32767.5,
                                 -32768.5,
                                 32768.5,
                                 2147483647.5,
                                 -2147483648.5,
                                 9.2e18,
                                 -1.5};
        const std::size_t n = b - 0xE0u;
        if (n < std::size(kEdges)) return kEdges[n];
        return raw<double>();
    }

    float single() {
        const std::uint8_t b = byte();
        if (b < 0xC0) return raw<float>();  // every bit pattern: NaNs, infinities, subnormals
        return static_cast<float>(b - 0xE0) * 0.5f;
    }

    // Texts: short ones from the input, long ones up to several screens,
    // and the whole character set in order.
    std::string text() {
        const std::uint8_t b = byte();
        std::size_t length = b;
        if (b == 0xFE) {
            std::string all(256, '\0');
            for (int code = 0; code < 256; ++code) all[code] = static_cast<char>(code);
            return all;
        }
        if (b == 0xFF) length = raw<std::uint16_t>() % (kMaxText + 1);
        std::string out;
        out.reserve(length);
        for (std::size_t i = 0; i < length; ++i)
            out.push_back(static_cast<char>(empty() ? 'A' + i % 26 : byte()));
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The pictures the sampler records come numbered 1, 2, ... at instants
// that never go back.
class PictureCheck : public RunObserver {
  public:
    void picture(double t, int n, const Picture&) override {
        require(n == last_ + 1, "pictures out of order");
        require(t >= lastT_ && std::isfinite(t), "picture instant went back");
        last_ = n;
        lastT_ = t;
    }

  private:
    int last_ = 0;
    double lastT_ = 0;
};

HeadlessOptions readHeader(Input& in) {
    HeadlessOptions options;
    const std::uint8_t start = in.byte();
    // A quarter of the runs start just before midnight.
    options.startTimeOfDay = start % 4 == 0 ? 86399.9 - start / 1000.0 : start * 338.8;
    const std::uint8_t cost = in.byte();
    options.workCostSeconds = cost == 0xFF ? 0.01 : cost * 1e-6;
    double keyTime = 0;
    for (int keys = in.byte() % 8; keys > 0; --keys) {
        keyTime += in.byte() * 0.25;
        options.keyTimes.push_back(keyTime);
    }
    return options;
}

// The calls, each chosen by an operation byte modulo their number. The
// corpus spells them as those bytes, so a new one goes at the end, where it
// leaves every earlier byte's meaning as it was.
enum class Operation {
    setScreen,
    clearPage,
    copyPage,
    setPixel,
    readPixel,
    drawLine,
    fillArea,
    locateText,
    setTextColour,
    setTextColours,
    printText,
    printNumber,
    writePaletteEntry,
    roundToInt,
    floorToInt,
    readTimer,
    keyWaiting,
    randomUnit,
    seedRandom,
    waitForReading,
    lookAtPicture,
};
constexpr int kOperationCount = static_cast<int>(Operation::lookAtPicture) + 1;

Operation operationOf(std::uint8_t byte) {
    return static_cast<Operation>(byte % kOperationCount);
}

bool isPage(int n) {
    return n >= 0 && n < kPageCount;
}

// The contract's 16 colours, spelt out rather than taken from kMaxColour:
// a wrong constant in the code under test must not move the check with it.
bool isColour(int n) {
    return n >= 0 && n <= 15;
}

bool fitsSixteenBits(double c) {
    const double r = std::nearbyint(c);
    return r >= -32768.0 && r <= 32767.0;
}

bool onPage(double x, double y) {
    const double px = std::nearbyint(x), py = std::nearbyint(y);
    return px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight;
}

// Pixel values are 4-bit: no byte of a page may have a high nibble. The
// scan is kept out of the coverage instrumentation, which would otherwise
// cost more than the calls under test.
__attribute__((no_sanitize("coverage"))) bool highNibbles(const Page& page) {
    std::uint64_t high = 0;
    for (std::size_t i = 0; i < page.size(); i += sizeof high) {
        std::uint64_t word;
        std::memcpy(&word, page.data() + i, sizeof word);
        high |= word & 0xF0F0F0F0F0F0F0F0ULL;
    }
    return high != 0;
}

void requireCursorInWindow(const Display& display) {
    const TextCursor c = display.cursor();
    require(c.row >= 1 && c.row <= 24 && c.column >= 1 && c.column <= kTextColumns + 1,
            "text cursor left the text window");
}

class Session {
  public:
    Session(Input& in, const HeadlessOptions& options)
        : in_(in),
          display_(std::make_unique<Display>()),
          sampler_(*display_, pictures_),
          frontend_(options, sampler_),
          services_(*display_, frontend_, pictures_),
          keysScripted_(options.keyTimes.size()) {}

    void run() {
        for (int calls = 0; calls < kMaxCalls && !in_.empty(); ++calls) call(in_.byte());
        finalChecks();
    }

  private:
    // The fault each kind of call may raise.
    enum class Refusal { kIllegal, kOverflow };

    // Runs one call; `refused` says whether the contract refuses its
    // arguments, and so whether it must fault.
    template <typename F>
    bool attempt(bool refused, Refusal kind, const char* name, F&& work) {
        try {
            work();
        } catch (const Fault& fault) {
            const char* expected = kind == Refusal::kIllegal ? kIllegalFunctionCall : kOverflow;
            if (std::strcmp(fault.what(), expected) != 0)
                broken(name, std::string("raised the wrong fault: ") + fault.what());
            if (!refused) broken(name, "refused arguments it must take");
            return false;
        } catch (const std::exception& e) {
            broken(name, std::string("threw ") + e.what());
        }
        if (refused) broken(name, "took arguments it must refuse");
        return true;
    }

    void call(std::uint8_t op) {
        Display& d = *display_;
        ScreenServices& s = services_;
        switch (operationOf(op)) {
            case Operation::setScreen: {
                const int active = in_.integer(), visual = in_.integer();
                const bool ok = isPage(active) && isPage(visual);
                if (attempt(!ok, Refusal::kIllegal, "setScreen",
                            [&] { s.setScreen(active, visual); }))
                    require(d.activePage() == active && d.visualPage() == visual,
                            "setScreen did not select the pages");
                break;
            }
            case Operation::clearPage:
                attempt(false, Refusal::kIllegal, "clearPage", [&] { s.clearPage(); });
                require(d.readPixel(160, 100) == 0 && d.cursor() == TextCursor{},
                        "clearPage left pixels or the cursor");
                break;
            case Operation::copyPage: {
                const int from = in_.integer(), to = in_.integer();
                const bool ok = isPage(from) && isPage(to);
                if (attempt(!ok, Refusal::kIllegal, "copyPage", [&] { s.copyPage(from, to); }))
                    require(d.page(from) == d.page(to), "copyPage did not copy");
                break;
            }
            case Operation::setPixel:
                paint("setPixel", [&](double x, double y, int c) { s.setPixel(x, y, c); });
                break;
            case Operation::readPixel: {
                const double x = in_.real(), y = in_.real();
                int value = 0;
                attempt(false, Refusal::kIllegal, "readPixel", [&] { value = s.readPixel(x, y); });
                require(onPage(x, y) ? isColour(value) : value == -1, "readPixel read nonsense");
                break;
            }
            case Operation::drawLine: {
                const double x1 = in_.real(), y1 = in_.real(), x2 = in_.real(), y2 = in_.real();
                const int colour = in_.integer();
                const int ink = colour == -1 ? d.textForeground() : std::min(colour, 15);
                // Ends convert to 16-bit whole numbers first; then the colour.
                const bool wide = !fitsSixteenBits(x1) || !fitsSixteenBits(y1) ||
                                  !fitsSixteenBits(x2) || !fitsSixteenBits(y2);
                if (attempt(wide || colour < -1, wide ? Refusal::kOverflow : Refusal::kIllegal,
                            "drawLine", [&] { s.drawLine(x1, y1, x2, y2, colour); })) {
                    // Both ends are drawn.
                    if (onPage(x1, y1))
                        require(s.readPixel(x1, y1) == ink, "drawLine missed its first end");
                    if (onPage(x2, y2))
                        require(s.readPixel(x2, y2) == ink, "drawLine missed its last end");
                }
                break;
            }
            case Operation::fillArea:
                paint("fillArea", [&](double x, double y, int c) { s.fillArea(x, y, c); });
                break;
            case Operation::locateText: {
                const int row = in_.integer(), column = in_.integer();
                const bool ok = row >= 1 && row <= 24 && column >= 1 && column <= kTextColumns;
                if (attempt(!ok, Refusal::kIllegal, "locateText",
                            [&] { s.locateText(row, column); }))
                    require(d.cursor() == TextCursor{row, column}, "locateText did not move");
                break;
            }
            case Operation::setTextColour: {
                const int fg = in_.integer();
                if (attempt(!isColour(fg), Refusal::kIllegal, "setTextColour",
                            [&] { s.setTextColour(fg); }))
                    require(d.textForeground() == fg, "setTextColour did not set it");
                break;
            }
            case Operation::setTextColours: {
                const int fg = in_.integer(), bg = in_.integer();
                if (attempt(!isColour(fg) || !isColour(bg), Refusal::kIllegal, "setTextColour",
                            [&] { s.setTextColour(fg, bg); }))
                    require(d.textForeground() == fg && d.backgroundOverride() == bg,
                            "setTextColour did not set both");
                break;
            }
            case Operation::printText: {
                const std::string text = in_.text();
                const bool endLine = in_.byte() & 1;
                attempt(false, Refusal::kIllegal, "printText", [&] { s.printText(text, endLine); });
                requireCursorInWindow(d);
                break;
            }
            case Operation::printNumber: {
                const float value = in_.single();
                const std::string shown = formatNumber(value);
                require(shown.size() >= 3 && shown.size() <= 16 && shown.back() == ' ',
                        "printNumber's text has a bad shape");
                attempt(false, Refusal::kIllegal, "printNumber", [&] { s.printNumber(value); });
                requireCursorInWindow(d);
                break;
            }
            case Operation::writePaletteEntry: {
                const int index = in_.integer(), r = in_.integer(), g = in_.integer(),
                          b = in_.integer();
                attempt(false, Refusal::kIllegal, "writePaletteEntry",
                        [&] { s.writePaletteEntry(index, r, g, b); });
                const DacEntry want{static_cast<std::uint8_t>(r & 63),
                                    static_cast<std::uint8_t>(g & 63),
                                    static_cast<std::uint8_t>(b & 63)};
                require(d.dac()[index & 0xFF] == want, "writePaletteEntry did not land");
                break;
            }
            case Operation::roundToInt: {
                const double x = in_.real();
                const double r = std::nearbyint(x);
                int value = 0;
                if (attempt(!(r >= -32768.0 && r <= 32767.0), Refusal::kOverflow, "roundToInt",
                            [&] { value = ScreenServices::roundToInt(x); }))
                    require(value == r, "roundToInt is not nearest, halves to even");
                break;
            }
            case Operation::floorToInt: {
                const double x = in_.real();
                const double f = std::floor(x);
                int value = 0;
                if (attempt(!(f >= -2147483648.0 && f <= 2147483647.0), Refusal::kOverflow,
                            "floorToInt", [&] { value = ScreenServices::floorToInt(x); }))
                    require(value == f, "floorToInt is not the floor");
                break;
            }
            case Operation::readTimer:
                readTimer();
                break;
            case Operation::keyWaiting: {
                bool taken = false;
                attempt(false, Refusal::kIllegal, "keyWaiting", [&] { taken = s.keyWaiting(); });
                keysTaken_ += taken;
                require(keysTaken_ <= keysScripted_, "keyWaiting took a key nobody pressed");
                break;
            }
            case Operation::randomUnit: {
                float u = 0;
                attempt(false, Refusal::kIllegal, "randomUnit", [&] { u = s.randomUnit(); });
                require(u >= 0.0f && u < 1.0f, "randomUnit outside [0, 1)");
                break;
            }
            case Operation::seedRandom: {
                const double seed = in_.real();
                attempt(false, Refusal::kIllegal, "seedRandom", [&] { s.seedRandom(seed); });
                break;
            }
            case Operation::waitForReading:
                waitForReading();
                break;
            case Operation::lookAtPicture:
                lookAtPicture();
                break;
        }
    }

    // setPixel and fillArea refuse negative colours; afterwards their point,
    // when on the page, has the colour (above 15 it is 15).
    template <typename F>
    void paint(const char* name, F&& service) {
        const double x = in_.real(), y = in_.real();
        const int colour = in_.integer();
        if (attempt(colour < 0, Refusal::kIllegal, name, [&] { service(x, y, colour); }) &&
            onPage(x, y) && services_.readPixel(x, y) != std::min(colour, 15))
            broken(name, "left its point without the colour");
    }

    float readTimer() {
        float reading = 0;
        attempt(false, Refusal::kIllegal, "readTimer", [&] { reading = services_.readTimer(); });
        require(std::isfinite(reading) && reading >= 0.0f, "readTimer read nonsense");
        require(reading >= lastReading_, "readTimer went back");
        lastReading_ = reading;
        return reading;
    }

    // Targets a little before or after the present reading (up to an
    // hour), and ones long past.
    void waitForReading() {
        const std::uint8_t b = in_.byte();
        const double now = readTimer();
        double target = now + (b - 64) * 0.125;
        if (b == 0xFF)
            target = -std::numeric_limits<double>::infinity();
        else if (b == 0xFE)
            target = -1e300;
        else if (b == 0xFD)
            target = now + 3600.0;
        attempt(false, Refusal::kIllegal, "waitForReading",
                [&] { services_.waitForReading(target); });
        require(static_cast<double>(readTimer()) >= target, "waitForReading ended early");
    }

    // What the monitor would show, recomputed only when the display has
    // changed since the last look.
    void lookAtPicture() {
        if (display_->generation() == lookedAt_) return;
        lookedAt_ = display_->generation();
        display_->visiblePicture(*picture_);
        // Until the mode is entered the monitor shows black.
        if (!display_->modeEntered())
            require(samePicture(*picture_, Picture{}), "a picture before the mode was entered");
    }

    void finalChecks() {
        for (int n = 0; n < kPageCount; ++n)
            require(!highNibbles(display_->page(n)), "a pixel value above 15");
        const TextCursor c = display_->cursor();
        require(c.row >= 1 && c.row <= 24, "cursor row outside the text window");
        sampler_.finish(frontend_.now());
    }

    Input& in_;
    PictureCheck pictures_;
    std::unique_ptr<Display> display_;
    PictureSampler sampler_;
    HeadlessFrontend frontend_;
    ScreenServices services_;
    std::size_t keysScripted_;
    std::size_t keysTaken_ = 0;
    float lastReading_ = 0;
    std::unique_ptr<Picture> picture_ = std::make_unique<Picture>();
    std::uint64_t lookedAt_ = ~std::uint64_t{0};
};

}  // namespace
}  // namespace codedemo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    codedemo::Input in(data, size);
    const codedemo::HeadlessOptions options = codedemo::readHeader(in);
    codedemo::Session(in, options).run();
    return 0;
}
