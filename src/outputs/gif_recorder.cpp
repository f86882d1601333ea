#include "outputs/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace codedemo {

namespace {

constexpr int kRowBytes = kScreenWidth * 3;
// Delays are stored in 16 bits of centiseconds.
constexpr long long kLongestDelay = 65535;
// Index 0 of every colour table stands for "unchanged: keep what is shown".
constexpr std::uint8_t kTransparent = 0;
constexpr int kMaxColours = 256;
// Four times the most colours a table holds keeps the probes short.
constexpr int kSlotBits = 10;

long long centiseconds(double t) {
    return static_cast<long long>(std::nearbyint(t * 100.0));
}

std::uint32_t rgbAt(const RgbPicture& picture, int offset) {
    return (std::uint32_t{picture[offset]} << 16) | (std::uint32_t{picture[offset + 1]} << 8) |
           picture[offset + 2];
}

bool samePixel(const RgbPicture& a, const RgbPicture& b, int offset) {
    return a[offset] == b[offset] && a[offset + 1] == b[offset + 1] &&
           a[offset + 2] == b[offset + 2];
}

int squaredDistance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

int writeToFile(GifFileType* gif, const GifByteType* data, int size) {
    auto* file = static_cast<OutputFile*>(gif->UserData);
    file->write(data, static_cast<std::size_t>(size));
    return file->ok() ? size : 0;
}

}  // namespace

GifRecorder::GifRecorder(const std::string& path, InterruptFlag* interrupt)
    : file_(path, interrupt),
      canvas_(std::make_unique<RgbPicture>()),
      pending_(std::make_unique<RgbPicture>()),
      indices_(kPixelCount),
      slots_(1 << kSlotBits) {
    colours_.reserve(kMaxColours);
    int error = 0;
    gif_ = EGifOpen(&file_, writeToFile, &error);
    if (gif_ == nullptr) throwCannotWrite(path, GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    check(EGifPutScreenDesc(gif_, kScreenWidth, kScreenHeight, 8, 0, nullptr));
    // Play in a loop, as an animation shared on its own is expected to.
    static const char kApplication[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, 11, kApplication));
    check(EGifPutExtensionBlock(gif_, 3, kLoopForever));
    check(EGifPutExtensionTrailer(gif_));
    if (failure_) {
        closeGif();
        throw *failure_;
    }
}

GifRecorder::~GifRecorder() {
    closeGif();
}

void GifRecorder::closeGif() {
    if (gif_ == nullptr) return;
    int error = 0;
    if (EGifCloseFile(gif_, &error) != GIF_OK) noteFailure(GifErrorString(error));
    gif_ = nullptr;
}

void GifRecorder::check(int gifResult) {
    if (gifResult != GIF_OK) noteFailure(GifErrorString(gif_->Error));
}

// giflib only says that a write failed; the file knows the system's reason.
void GifRecorder::noteFailure(const char* gifReason) {
    if (failure_) return;
    failure_ = file_.ok() ? WriteError(file_.shown(), gifReason) : file_.failure();
}

void GifRecorder::picture(double t, int /*n*/, const Picture& picture) {
    if (ended_) return;
    if (havePending_) emitPending(centiseconds(t));
    toRgb(picture, *pending_);
    // The recording starts with the run: the first picture also stands for
    // any time before it, so the frames' delays add up to the run's length.
    pendingCentiseconds_ = haveCanvas_ ? centiseconds(t) : 0;
    havePending_ = true;
}

void GifRecorder::end(double t, int /*status*/) {
    if (ended_) return;
    ended_ = true;
    if (!havePending_ && !haveCanvas_) {
        pending_->fill(0);
        pendingCentiseconds_ = 0;
        havePending_ = true;
    }
    if (havePending_) emitPending(centiseconds(t));
    closeGif();
    if (failure_) {
        file_.discard();
        throw *failure_;
    }
    file_.commit();
}

// Delays are rounded against the run's clock rather than one by one, so the
// rounding never adds up over the frames.
void GifRecorder::emitPending(long long untilCentiseconds) {
    long long delay = std::max(0LL, untilCentiseconds - pendingCentiseconds_);
    putFrame(*pending_, changedArea(*pending_), static_cast<int>(std::min(delay, kLongestDelay)));
    std::swap(canvas_, pending_);
    haveCanvas_ = true;
    havePending_ = false;
    // A picture standing longer than one delay can say is continued by
    // frames that change nothing.
    for (delay -= kLongestDelay; delay > 0; delay -= kLongestDelay)
        putFrame(*canvas_, Area{0, 0, 1, 1}, static_cast<int>(std::min(delay, kLongestDelay)));
}

GifRecorder::Area GifRecorder::changedArea(const RgbPicture& picture) const {
    if (!haveCanvas_) return {0, 0, kScreenWidth, kScreenHeight};
    const RgbPicture& shown = *canvas_;
    auto rowDiffers = [&](int y) {
        return std::memcmp(&picture[y * kRowBytes], &shown[y * kRowBytes], kRowBytes) != 0;
    };
    int top = 0;
    while (top < kScreenHeight && !rowDiffers(top)) ++top;
    if (top == kScreenHeight) return {0, 0, 1, 1};
    int bottom = kScreenHeight - 1;
    while (!rowDiffers(bottom)) --bottom;
    int left = kScreenWidth - 1;
    int right = 0;
    for (int y = top; y <= bottom; ++y) {
        const int row = y * kScreenWidth;
        for (int x = 0; x < left; ++x)
            if (!samePixel(picture, shown, (row + x) * 3)) {
                left = x;
                break;
            }
        for (int x = kScreenWidth - 1; x > right; --x)
            if (!samePixel(picture, shown, (row + x) * 3)) {
                right = x;
                break;
            }
    }
    // A row that differs has a differing pixel, so left <= right here.
    left = std::min(left, right);
    return {left, top, right - left + 1, bottom - top + 1};
}

void GifRecorder::putFrame(const RgbPicture& picture, const Area& area, int delayCentiseconds) {
    if (gif_ == nullptr || failure_) return;

    colours_.assign(1, 0);  // the transparent entry
    if (++stamp_ == 0) {
        for (auto& slot : slots_) slot.stamp = 0;
        stamp_ = 1;
    }
    std::uint8_t* out = indices_.data();
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const int offset = (y * kScreenWidth + x) * 3;
            const bool unchanged = haveCanvas_ && samePixel(picture, *canvas_, offset);
            *out++ = unchanged ? kTransparent : indexOf(rgbAt(picture, offset));
        }
    }

    const int bits = GifBitSize(static_cast<int>(colours_.size()));
    std::array<GifColorType, kMaxColours> table{};
    for (std::size_t i = 0; i < colours_.size(); ++i)
        table[i] = {static_cast<GifByteType>(colours_[i] >> 16),
                    static_cast<GifByteType>(colours_[i] >> 8),
                    static_cast<GifByteType>(colours_[i])};
    ColorMapObject map{1 << bits, bits, false, table.data()};

    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delayCentiseconds, kTransparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension));
    if (failure_) return;
    check(EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, &map));
    for (int row = 0; row < area.height && !failure_; ++row)
        check(EGifPutLine(gif_, &indices_[row * area.width], area.width));
}

// The display shows at most 16 colours at once, so a table never fills; if
// a picture ever held more than a table can, the nearest entry stands in.
std::uint8_t GifRecorder::indexOf(std::uint32_t rgb) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (rgb * 2654435761u) >> (32 - kSlotBits);
    for (; slots_[at].stamp == stamp_; at = (at + 1) & mask)
        if (slots_[at].rgb == rgb) return slots_[at].index;
    if (colours_.size() == kMaxColours) return nearestIndex(rgb);
    const auto index = static_cast<std::uint8_t>(colours_.size());
    colours_.push_back(rgb);
    slots_[at] = {rgb, stamp_, index};
    return index;
}

std::uint8_t GifRecorder::nearestIndex(std::uint32_t rgb) const {
    std::size_t nearest = 1;
    for (std::size_t i = 2; i < colours_.size(); ++i)
        if (squaredDistance(colours_[i], rgb) < squaredDistance(colours_[nearest], rgb))
            nearest = i;
    return static_cast<std::uint8_t>(nearest);
}

}  // namespace codedemo
