// Repeats of a VP9 picture made without the encoder. A picture that stands
// for many frames of a constant-rate video is coded once by the encoder;
// each further frame is an inter frame written here whose every block is
// skipped and predicted with a zero motion vector from the reference slot
// holding the picture, so that it decodes to the picture bit for bit and
// costs the encoder nothing (libvpx would code every repeat as a frame of
// its own, and refine it). Following each of the encoder's packets tells
// which slot that is.
//
// The repeat is a frame of its own rather than a show_existing_frame of the
// slot: a decoder that hands its decoded pictures out without copying them
// (Firefox's) shows nothing for a show_existing_frame whose picture it has
// handed out before, as it has after a seek, which decodes from the key
// frame and drops the frames before the target. The repeat refreshes no
// slot and keeps no probability context, and its frame is error resilient,
// so that its probabilities are VP9's defaults; the encoder's frames must
// then be error resilient too, as the repeat resets the saved contexts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video/streams/bits.h"
#include "video/streams/frame_repeater.h"

namespace codedemo {

class Vp9Repeats final : public FrameRepeater {
  public:
    bool repeats() const override { return true; }

    // Reads one of the encoder's packets (a frame, or a superframe of
    // several); false where it is not a packet this can follow, after which
    // only the slots that later frames refresh are known.
    bool follow(std::span<const std::uint8_t> packet);
    // Packets go as the encoder made them.
    std::optional<Bytes> carried(std::span<const std::uint8_t> packet) override {
        follow(packet);
        return std::nullopt;
    }

    // A frame that shows the picture shown last again; none before the
    // first picture, or where that picture is in no slot.
    std::optional<Bytes> repeat() override;

  private:
    bool followFrame(std::span<const std::uint8_t> frame);

    static constexpr int kSlots = 8;  // NUM_REF_FRAMES
    static constexpr std::uint32_t kNothing = 0;
    // What a reference slot holds: which of the frames decoded so far, by
    // number, and its size.
    struct Slot {
        std::uint32_t frame = kNothing;
        std::uint32_t width = 0, height = 0;
    };
    std::array<Slot, kSlots> slots_{};
    std::uint32_t decoded_ = kNothing;
    std::uint32_t shown_ = kNothing;
    std::uint32_t profile_ = 0;
};

}  // namespace codedemo
