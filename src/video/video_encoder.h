// What the video module (video_encoder.cpp, built as libcodedemo_video.so
// beside the program) offers the recorder. FFmpeg's
// libraries bring a hundred more of their own, whose loading would cost
// every run its start-up time and some 20 MB, so only a run that records a
// video loads the module. The interface uses nothing but the standard
// library and plain structs, and no exception crosses it. From its first
// encoder on, the module keeps what its libraries print to libc's stderr
// (video/library_words.h): the program writes its own messages through
// std::cerr and the streams it took before.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "machine/output_failure.h"
#include "pictures/indexed_image.h"
#include "video/video_codec.h"

namespace codedemo {

struct VideoShape {
    // The file as the user named it, which a failure names.
    std::string path;
    VideoCodec codec = VideoCodec::H264;
    int width = 0, height = 0;  // even for the 4:2:0 formats
    PixelAspect pixel;          // the stored pixel's shape
    int rate = 0;               // frames a second, constant
    // The file, empty, open for reading as well as writing and seekable:
    // the muxers go back to complete their index, and MP4 moves its index
    // to the front by reading back what it wrote. The encoder writes it as
    // it encodes, and never closes it.
    int descriptor = -1;
    // For FFV1 only, where not -1: a file, empty and open for writing, that
    // the encoder fills with each frame's checksum in FFmpeg's framemd5
    // format, so that the video can be verified by decoding it again.
    int checksums = -1;
};

// One video file. Each call returns nothing when it went well, else the
// failure (after which nothing more succeeds): as soon as any write or
// encoder fails, the encoders side by side stop, and the next call says so.
using VideoFailure = std::optional<OutputFailure>;

class VideoEncoder {
  public:
    virtual ~VideoEncoder() = default;
    // The image is the frame of ticks `tick` to `tick + ticks - 1` of the
    // rate: stored once for each, so that every player and tool sees a
    // constant rate.
    virtual VideoFailure encode(const IndexedImage& image, std::int64_t tick,
                                std::int64_t ticks) = 0;
    // Flushes the encoder and completes the file.
    virtual VideoFailure finish() = 0;
    // From another thread: the file will not be wanted, so a call of
    // encode() or finish() under way, or to come, returns soon with a
    // failure rather than encoding what is left.
    virtual void abandon() = 0;
};

// The module's one entry, found by this name: a new encoder, or null with
// the failure.
using MakeVideoEncoder = VideoEncoder* (*)(const VideoShape& shape, OutputFailure& failure);
inline constexpr const char* kMakeVideoEncoderName = "codedemoMakeVideoEncoder";
// The interface's version, which the module returns by this entry: a module
// of another build of the program is refused rather than called with
// structs it reads otherwise. Raised with every change above.
using VideoModuleVersion = int (*)();
inline constexpr const char* kVideoModuleVersionName = "codedemoVideoModuleVersion";
// Each format's settings for a shape, as frame_encoder.h's settingsJson
// says them.
using VideoSettings = void (*)(const VideoShape& shape, std::string& settings);
inline constexpr const char* kVideoSettingsName = "codedemoVideoSettings";
inline constexpr int kVideoModuleVersion = 7;
inline constexpr const char* kVideoModuleName = "libcodedemo_video.so";

}  // namespace codedemo
