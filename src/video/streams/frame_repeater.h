// How a picture that stands for several frames of a constant-rate video
// stores the frames after its first. The encoders see each picture once
// (and again where a hold needs a key frame), so that they spend their time
// on the pictures; what follows the picture's frame is written here, by
// hand, for the codec's stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "video/streams/bits.h"

namespace codedemo {

class FrameRepeater {
  public:
    virtual ~FrameRepeater() = default;

    // False where there are no repeats: the picture's one frame lasts as
    // long as the picture.
    virtual bool repeats() const = 0;

    // Takes in one of the encoder's packets, in the order the stream
    // carries them: the packet as the stream is to carry it, or none where
    // it goes as it is.
    virtual std::optional<Bytes> carried(std::span<const std::uint8_t> packet) = 0;

    // A frame that shows the picture of the packet taken in last again;
    // none where that picture cannot be shown again (the stream could not
    // be followed, or there are no repeats).
    virtual std::optional<Bytes> repeat() = 0;
};

// Each picture's frame lasts as long as the picture: every FFV1 frame is a
// whole picture, so repeats would make the archive several times larger.
class NoRepeats final : public FrameRepeater {
  public:
    bool repeats() const override { return false; }
    std::optional<Bytes> carried(std::span<const std::uint8_t>) override { return std::nullopt; }
    std::optional<Bytes> repeat() override { return std::nullopt; }
};

}  // namespace codedemo
