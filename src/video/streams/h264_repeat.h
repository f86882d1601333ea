// Repeats of an H.264 picture made without the encoder. A picture that
// stands for many frames of a constant-rate video is coded once by the
// encoder; each further frame is a P frame whose every macroblock is
// skipped, a few bytes that decode to the picture before bit for bit and
// cost no analysis at all (x264 would study each of their macroblocks
// before skipping it). They are not reference frames, so the encoder's own
// frames refer to as many of its frames before them as it likes; each
// picture's POC (picture order count) is then written in its slices
// (pic_order_cnt_lsb) rather than counted from the frame_num.
//
// The repeats and the encoder's units must reach the stream in the order
// they are given here: a picture's repeats after rewritten() of its own
// unit, before that of the next.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video/streams/bits.h"
#include "video/streams/frame_repeater.h"

namespace codedemo {

class H264Repeats final : public FrameRepeater {
  public:
    // From the encoder's headers (Annex B, its sequence and picture
    // parameter sets); none where the stream is of a kind whose frames
    // cannot be repeated this way (frames reordered, fields) or the headers
    // cannot be read.
    static std::optional<H264Repeats> of(std::span<const std::uint8_t> headers);

    // The headers the stream carries in place of the encoder's (Annex B):
    // its sequence parameter set with each picture's POC written
    // in its slices, so that the repeats need not be reference frames, its
    // picture parameter sets, and the one the repeats refer to.
    const Bytes& headers() const { return headers_; }

    bool repeats() const override { return true; }

    // One of the encoder's access units (Annex B), its slices given their
    // picture's POC. Units other than slices, and slices that
    // cannot be read, pass as they are.
    Bytes rewritten(std::span<const std::uint8_t> unit);
    std::optional<Bytes> carried(std::span<const std::uint8_t> unit) override {
        return rewritten(unit);
    }

    // An access unit (Annex B) that shows the picture before it again;
    // none where there is no picture known to repeat (before the first
    // IDR frame, or after a slice that could not be read, until the next
    // IDR frame).
    std::optional<Bytes> repeat() override;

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
    Bytes parameterSet() const;
    // The next picture's POC.
    std::uint32_t nextCount();
    // The slice with the POC written in; none where it cannot be
    // read.
    std::optional<Bytes> countedSlice(std::span<const std::uint8_t> nal, std::uint32_t count);

    Stream stream_;
    Bytes headers_;
    std::uint32_t pictures_ = 0;         // since the last IDR frame
    std::uint32_t lastRefFrameNum_ = 0;  // the encoder's last reference frame's
    bool following_ = false;             // an IDR frame seen, every slice since read
    bool delimited_ = false;             // the encoder's units open with a delimiter
};

}  // namespace codedemo
