// The Matroska file of the lossless video, written by the module itself
// rather than by FFmpeg's muxer, which (in FFmpeg 5.1) names FFV1 by the
// compatibility codec ID V_MS/VFW/FOURCC and writes blocks without their
// duration: an archive wants the native V_FFV1 (RFC 9559, section 5.1.4.1.21
// and the codec mappings) and each picture stored once with its length, so
// that the file says how long each stands without a repeated frame. Every
// FFV1 frame is a key frame, so every block is a cue point and none refers
// to another.
//
// The layout (RFC 9559, section 6): the EBML header; one Segment holding a
// SeekHead, Info, Tracks, the Clusters of BlockGroups (a Block and its
// BlockDuration each) and the Cues. The sizes, the Duration and the Cues'
// place are filled in when the file is complete.
#pragma once

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

#include <cstdint>
#include <vector>

namespace codedemo::video {

struct MatroskaTrack {
    int width = 0, height = 0;
    AVRational sampleAspect{1, 1};
    int rate = 70;  // frames a second: the default frame length
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    std::vector<std::uint8_t> codecPrivate;  // the FFV1 configuration record
};

class MatroskaWriter {
  public:
    // Writes the file's head through io, which must be seekable and
    // outlive the writer. Throws OutputFailure.
    MatroskaWriter(AVIOContext& io, const MatroskaTrack& track);

    // The frame of ticks `tick` to `tick + ticks - 1` of the rate, after
    // every earlier one. Throws OutputFailure.
    void write(const std::uint8_t* data, int size, std::int64_t tick, std::int64_t ticks);
    // Completes the file: the last Cluster, the Cues, the sizes and the
    // Duration. Throws OutputFailure.
    void finish();

  private:
    struct Cue {
        std::int64_t time;       // milliseconds
        std::int64_t cluster;    // from the Segment's data
        std::int64_t inCluster;  // from the Cluster's data
    };
    std::int64_t millisecondsAt(std::int64_t tick) const;
    void closeCluster();
    void check() const;

    AVIOContext& io_;
    int rate_;
    std::int64_t segmentData_ = 0;   // where the Segment's data starts
    std::int64_t cuesPosition_ = 0;  // the SeekPosition of the Cues, to fill in
    std::int64_t durationAt_ = 0;    // the Duration's value, to fill in
    std::int64_t cluster_ = -1;      // the open Cluster's start, or none
    std::int64_t clusterTime_ = 0;   // its Timestamp
    std::int64_t end_ = 0;           // milliseconds: the last frame's end
    std::vector<Cue> cues_;
};

}  // namespace codedemo::video
