// Repeats of an H.264 picture made without the encoder. A picture that
// stands for many frames of a constant-rate video is coded once by the
// encoder; each further frame is a P frame whose every macroblock is
// skipped, a few bytes that decode to the picture before bit for bit and
// cost no analysis at all (x264 would study each of their macroblocks
// before skipping it). Such frames are reference frames, so the encoder's
// own frames that follow have their frame numbers shifted past them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace codedemo {

using Bytes = std::vector<std::uint8_t>;

class H264Repeats {
  public:
    // From the encoder's headers (Annex B, its sequence and picture
    // parameter sets); none where the stream is of a kind whose frames
    // cannot be repeated this way (frames reordered, fields, more than one
    // reference frame).
    static std::optional<H264Repeats> of(std::span<const std::uint8_t> headers);

    // The picture parameter set the repeats refer to, Annex B, to be added
    // to the encoder's headers.
    Bytes parameterSet() const;

    // One of the encoder's access units (Annex B), with its slices' frame
    // numbers shifted past the repeats written since its last IDR frame.
    Bytes renumbered(std::span<const std::uint8_t> unit);

    // An access unit (Annex B) that shows the picture before it again.
    Bytes repeat();
};

}  // namespace codedemo
