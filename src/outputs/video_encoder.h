// What the video module (video/video_encoder.cpp, built as
// libcodedemo_video.so beside the program) offers the recorder. FFmpeg's
// libraries bring a hundred more of their own, whose loading would cost
// every run its start-up time and some 20 MB, so only a run that records a
// video loads the module. The interface uses nothing but the standard
// library and plain structs, and no exception crosses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outputs/indexed_image.h"
#include "outputs/recording_format.h"

namespace codedemo {

// The video rows of the recording formats: MP4 (H.264, 4:2:0, its index
// first so that it plays while it loads), WebM (VP9, 4:2:0) and Matroska
// (FFV1, RGB, lossless).
using VideoFormat = RecordingFormat;

struct VideoShape {
    VideoFormat format = VideoFormat::Mp4;
    int width = 0, height = 0;  // even for the 4:2:0 formats
    PixelAspect pixel;          // the stored pixel's shape
};

// One video file, built in memory. Each call returns an empty string when
// it went well, else the reason it failed (after which nothing more
// succeeds).
class VideoEncoder {
  public:
    virtual ~VideoEncoder() = default;
    // The image stands from refresh `refresh` (of the display's 70 a
    // second) for `refreshes` refreshes.
    virtual std::string encode(const IndexedImage& image, std::int64_t refresh,
                               std::int64_t refreshes) = 0;
    // Flushes the encoder and completes the file, which `file` then holds.
    virtual std::string finish(const std::vector<std::uint8_t>*& file) = 0;
};

// The module's one entry, found by this name: a new encoder, or null with
// the reason.
using MakeVideoEncoder = VideoEncoder* (*)(const VideoShape& shape, std::string& reason);
inline constexpr const char* kMakeVideoEncoderName = "codedemoMakeVideoEncoder";
inline constexpr const char* kVideoModuleName = "libcodedemo_video.so";

}  // namespace codedemo
