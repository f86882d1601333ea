// Repeats of an H.264 picture made without the encoder. A picture that
// stands for many frames of a constant-rate video is coded once by the
// encoder; each further frame is a P frame whose every macroblock is
// skipped, a few bytes that decode to the picture before bit for bit and
// cost no analysis at all (x264 would study each of their macroblocks
// before skipping it). Such frames are reference frames, so the encoder's
// own frames that follow have their frame numbers shifted past them.
//
// The repeats and the encoder's units must reach the stream in the order
// they are given here: a picture's repeats after renumbered() of its own
// unit, before that of the next.
#pragma once

#include <bitset>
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
    // reference frame) or the headers cannot be read.
    static std::optional<H264Repeats> of(std::span<const std::uint8_t> headers);

    // The picture parameter set the repeats refer to, Annex B, to be added
    // to the encoder's headers.
    Bytes parameterSet() const;

    // One of the encoder's access units (Annex B), with its slices' frame
    // numbers shifted past the repeats written since its last IDR frame.
    // Units other than slices, and slices that cannot be read, pass as
    // they are.
    Bytes renumbered(std::span<const std::uint8_t> unit);

    // An access unit (Annex B) that shows the picture before it again;
    // empty where there is no picture known to repeat (before the first
    // IDR frame, or after a slice that could not be read, until the next
    // IDR frame): the frame is then the encoder's to code.
    Bytes repeat();

  private:
    struct Stream {
        int log2MaxFrameNum;
        std::uint32_t picSizeInMbs;
        std::uint32_t spsId;
        std::uint32_t ppsId;  // ours
        std::bitset<256> encoderPpsIds;
    };

    explicit H264Repeats(const Stream& stream) : stream_(stream) {}

    std::uint32_t maxFrameNum() const { return std::uint32_t{1} << stream_.log2MaxFrameNum; }
    // The slice with its frame number shifted past the repeats; none where
    // it cannot be read.
    std::optional<Bytes> renumberedSlice(std::span<const std::uint8_t> nal);

    Stream stream_;
    std::uint32_t repeatsSinceIdr_ = 0;  // modulo MaxFrameNum
    std::uint32_t lastRefFrameNum_ = 0;  // as written
    bool following_ = false;             // an IDR frame seen, every slice since read
    bool delimited_ = false;             // the encoder's units open with a delimiter
};

}  // namespace codedemo
