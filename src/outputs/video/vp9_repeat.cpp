#include "outputs/video/vp9_repeat.h"

#include <algorithm>

namespace codedemo {

namespace {

// The first bits of a frame's uncompressed header, most significant first.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Zero past the end, which ok() then reports.
    std::uint32_t read(int bits) {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            const std::size_t byte = at_ / 8;
            const int bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - at_ % 8)) & 1 : 0;
            value = value << 1 | static_cast<std::uint32_t>(bit);
            ++at_;
        }
        return value;
    }

    bool ok() const { return at_ <= 8 * bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t kFrameMarker = 2;
constexpr std::uint32_t kSyncCode = 0x498342;
constexpr std::uint32_t kKeyFrame = 0;
constexpr std::uint8_t kSuperframeMarker = 0xc0;

// The frames of a packet: a superframe lists their sizes in an index at its
// end, marked by the same byte at both ends of the index.
std::vector<std::span<const std::uint8_t>> framesOf(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return {};
    const std::uint8_t last = packet.back();
    if ((last & 0xe0) != kSuperframeMarker) return {packet};
    const std::size_t count = (last & 7u) + 1, sizeBytes = ((last >> 3) & 3u) + 1;
    const std::size_t indexBytes = 2 + sizeBytes * count;
    if (packet.size() < indexBytes || packet[packet.size() - indexBytes] != last) return {packet};
    std::vector<std::span<const std::uint8_t>> frames;
    std::size_t at = 0, entry = packet.size() - indexBytes + 1;
    const std::size_t end = packet.size() - indexBytes;
    for (std::size_t i = 0; i < count; ++i, entry += sizeBytes) {
        std::size_t size = 0;
        for (std::size_t b = 0; b < sizeBytes; ++b)
            size |= static_cast<std::size_t>(packet[entry + b]) << (8 * b);
        if (size > end - at) return {};
        frames.push_back(packet.subspan(at, size));
        at += size;
    }
    return frames;
}

}  // namespace

bool Vp9Repeats::follow(std::span<const std::uint8_t> packet) {
    const auto frames = framesOf(packet);
    bool followed = !frames.empty();
    for (const auto frame : frames) followed = followed && followFrame(frame);
    // What the slots hold is known again from the frames that refresh them.
    if (!followed) {
        slots_.fill(kNothing);
        shown_ = kNothing;
    }
    return followed;
}

// Reads as much of the header as tells whether the frame is shown and which
// slots it refreshes.
bool Vp9Repeats::followFrame(std::span<const std::uint8_t> frame) {
    BitReader bits(frame);
    if (bits.read(2) != kFrameMarker) return false;
    const std::uint32_t low = bits.read(1);
    profile_ = static_cast<int>(bits.read(1) << 1 | low);
    if (profile_ == 3 && bits.read(1) != 0) return false;
    if (bits.read(1) == 1) {  // shows a slot again
        const std::uint32_t slot = bits.read(3);
        if (!bits.ok() || slots_[slot] == kNothing) return false;
        shown_ = slots_[slot];
        return true;
    }
    const std::uint32_t type = bits.read(1);
    const bool show = bits.read(1) == 1;
    const bool errorResilient = bits.read(1) == 1;
    std::uint32_t refreshed = 0xff;
    if (type != kKeyFrame) {
        const bool intraOnly = !show && bits.read(1) == 1;
        if (!errorResilient) bits.read(2);  // resets the frame context
        // An intra-only frame of profile 0 has no colour fields; the others'
        // are not followed.
        if (intraOnly && (bits.read(24) != kSyncCode || profile_ != 0)) return false;
        refreshed = bits.read(8);
    }
    if (!bits.ok()) return false;
    ++decoded_;
    for (int slot = 0; slot < kSlots; ++slot)
        if ((refreshed >> slot) & 1u) slots_[slot] = decoded_;
    if (show) shown_ = decoded_;
    return true;
}

std::optional<Bytes> Vp9Repeats::repeat() const {
    if (shown_ == kNothing) return std::nullopt;
    const auto slot = std::find(slots_.begin(), slots_.end(), shown_);
    if (slot == slots_.end()) return std::nullopt;
    // Frame marker, the profile's two bits (low first), for profile 3 a zero,
    // then "show existing frame" and the slot's three bits.
    const auto index = static_cast<std::uint32_t>(slot - slots_.begin());
    std::uint32_t bits = kFrameMarker << 2 | (profile_ & 1) << 1 | (profile_ >> 1);
    int count = 4;
    if (profile_ == 3) bits <<= 1, ++count;
    bits = (bits << 4 | 1u << 3 | index);
    count += 4;
    Bytes frame((count + 7) / 8);
    bits <<= 8 * frame.size() - count;
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(bits >> (8 * (frame.size() - 1 - i)));
    return frame;
}

}  // namespace codedemo
