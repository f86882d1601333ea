#include "video/streams/vp9_repeat.h"

#include <algorithm>

namespace codedemo {

namespace {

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
    if (bits.bits(2) != kFrameMarker) return false;
    const std::uint32_t low = bits.bits(1);
    profile_ = static_cast<int>(bits.bits(1) << 1 | low);
    if (profile_ == 3 && bits.bits(1) != 0) return false;
    if (bits.bits(1) == 1) {  // shows a slot again
        const std::uint32_t slot = bits.bits(3);
        if (!bits.ok() || slots_[slot] == kNothing) return false;
        shown_ = slots_[slot];
        return true;
    }
    const std::uint32_t type = bits.bits(1);
    const bool show = bits.bits(1) == 1;
    const bool errorResilient = bits.bits(1) == 1;
    std::uint32_t refreshed = 0xff;
    if (type != kKeyFrame) {
        const bool intraOnly = !show && bits.bits(1) == 1;
        if (!errorResilient) bits.bits(2);  // resets the frame context
        // An intra-only frame of profile 0 has no colour fields; the others'
        // are not followed.
        if (intraOnly && (bits.bits(24) != kSyncCode || profile_ != 0)) return false;
        refreshed = bits.bits(8);
    }
    if (!bits.ok()) return false;
    ++decoded_;
    for (int slot = 0; slot < kSlots; ++slot)
        if ((refreshed >> slot) & 1u) slots_[slot] = decoded_;
    if (show) shown_ = decoded_;
    return true;
}

std::optional<Bytes> Vp9Repeats::repeat() {
    if (shown_ == kNothing) return std::nullopt;
    const auto slot = std::find(slots_.begin(), slots_.end(), shown_);
    if (slot == slots_.end()) return std::nullopt;
    // Frame marker, the profile's two bits (low first), for profile 3 a zero,
    // then "show existing frame" and the slot's three bits.
    BitWriter bits;
    bits.bits(2, kFrameMarker);
    bits.bits(1, static_cast<std::uint32_t>(profile_ & 1));
    bits.bits(1, static_cast<std::uint32_t>(profile_ >> 1));
    if (profile_ == 3) bits.bits(1, 0);
    bits.flag(true);
    bits.bits(3, static_cast<std::uint32_t>(slot - slots_.begin()));
    return bits.whole();
}

}  // namespace codedemo
