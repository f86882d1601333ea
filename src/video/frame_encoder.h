// One encoder of a video's frames, and the settings of each format's: the
// part of the video module that knows the encoders, below the muxer.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "video/video_encoder.h"

namespace codedemo::video {

// A failure inside the module is thrown as the OutputFailure it is; the
// file's path is filled in where it is caught (failureOfCaught).
[[noreturn]] void fail(const std::string& reason);
// Throws the failure of a negative FFmpeg result, with the system's error
// number where it is one of the system's.
void check(int result);
// The exception being handled as the failure to write `path`: one of the
// module's, memory or a thread that could not be had, or a library's.
OutputFailure failureOfCaught(const std::string& path);

using Options = std::vector<std::pair<std::string, std::string>>;

// Calls `open` with the options as FFmpeg's dictionary, which it frees
// after; returns what `open` returned.
template <typename Open>
int withOptions(const Options& options, Open open) {
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options)
        av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    const int result = open(&dictionary);
    av_dict_free(&dictionary);
    return result;
}

// Which frames follow a held picture's first (video/streams/frame_repeater.h).
enum class Repeats {
    Lengthened,  // none: the picture's frame lasts as long as the picture
    Skipped,     // H.264 P frames whose every macroblock is skipped
    ShownAgain,  // VP9 inter frames, every block skipped, that show the picture again
};

struct Settings {
    // FFmpeg's muxer, or none: the module's own Matroska (matroska_writer.h).
    const char* muxer;
    const char* encoder;
    const char* encoderName;  // as a message says it
    AVPixelFormat pixels;
    Repeats repeats;
    // The longest stretch between key frames; a key frame comes where a
    // picture starts once three quarters of it have passed.
    int keySeconds;
    // Each encoder's threads: a fixed number rather than the machine's, as
    // the threads shape the stream and the same options give the same file
    // on every machine.
    int threads;
    // How many stretches from one key frame to the next are encoded at once,
    // each by an encoder of its own.
    int sideBySide;
    Options encoderOptions;
    Options muxerOptions;
};

Settings settingsOf(const VideoShape& shape);

// The MD5 of the image as FFV1's frame holds it, its BGR0 rows one after
// the other (FFmpeg's rawvideo), as `ffmpeg -f framemd5` gives it.
std::array<std::uint8_t, 16> md5OfBgr0(const IndexedImage& image);

// The settings of a shape as one JSON object, with what the encoder is
// told of the colours: what the measuring scripts give other encoders.
std::string settingsJson(const VideoShape& shape);

// One encoder, opened for frames of a shape; what it was given is freed
// with it.
class FrameEncoder {
  public:
    // Throws OutputFailure.
    FrameEncoder(const Settings& settings, const VideoShape& shape, bool globalHeader);
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    const AVCodecContext& context() const { return *context_; }

    // The image becomes the frame that send() sends.
    void convert(const IndexedImage& image);
    // Sends the frame as the frame of ticks `tick` to `tick + ticks - 1`, a
    // key frame where asked.
    void send(std::int64_t tick, std::int64_t ticks, bool key);
    // Sends the end: what the encoder still holds comes out.
    void flush();
    // The next packet, with its frame's ticks as its duration, in the
    // encoder's time base; false when there is none yet.
    bool receive(AVPacket& packet);

  private:
    struct FreeContext {
        void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    };
    struct FreeFrame {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    std::unique_ptr<AVCodecContext, FreeContext> context_;
    std::unique_ptr<AVFrame, FreeFrame> frame_;
    // Each frame's length, until its packet comes out.
    std::map<std::int64_t, std::int64_t> durations_;
};

}  // namespace codedemo::video
