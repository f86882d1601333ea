// Repeats of a VP9 picture made without the encoder: a frame of one byte
// that shows again the reference slot holding the picture shown last
// (VP9's "show existing frame"). Following each of the encoder's packets
// tells which slot that is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codedemo {

using Bytes = std::vector<std::uint8_t>;

class Vp9Repeats {
  public:
    // Reads one of the encoder's packets (a frame, or a superframe of
    // several); false where it is not a VP9 packet this can follow, after
    // which repeat() gives nothing.
    bool follow(std::span<const std::uint8_t> packet);

    // A frame that shows the picture shown last again; none before the
    // first picture, or where it no longer is in any slot.
    std::optional<Bytes> repeat() const;
};

}  // namespace codedemo
