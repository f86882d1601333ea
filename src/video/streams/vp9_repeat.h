// Repeats of a VP9 picture made without the encoder. A picture that stands
// for many frames of a constant-rate video is coded once by the encoder;
// each further frame is one byte that shows again the reference slot
// holding it (VP9's "show existing frame"), which decodes to the picture
// bit for bit and costs the encoder nothing (libvpx would code every
// repeat as a frame of its own, and refine it). Following each of the
// encoder's packets tells which slot that is.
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

    static constexpr int kSlots = 8;
    static constexpr std::uint32_t kNothing = 0;
    // Which of the frames decoded so far each slot holds, by number.
    std::array<std::uint32_t, kSlots> slots_{};
    std::uint32_t decoded_ = kNothing;
    std::uint32_t shown_ = kNothing;
    int profile_ = 0;
};

}  // namespace codedemo
