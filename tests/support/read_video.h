// A video file decoded with libavformat and libavcodec, for tests that
// check what was written: its shape, its frames' times and their colours.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/picture.h"

namespace codedemo::testing {

// One decoded frame: its start in seconds and its colours.
class DecodedFrame {
  public:
    DecodedFrame(const AVFrame& frame, double t) : frame_(frame), t_(t) {}
    double t() const { return t_; }

    // As a player shows it: 4:2:0 by the limited-range BT.709 matrix the
    // stream is tagged with; RGB as it is.
    Rgb at(int x, int y) const {
        if (frame_.format == AV_PIX_FMT_BGR0) {
            const std::uint8_t* p = frame_.data[0] + y * frame_.linesize[0] + 4 * x;
            return {p[2], p[1], p[0]};
        }
        const double luma = (frame_.data[0][y * frame_.linesize[0] + x] - 16) / 219.0;
        const double u = (frame_.data[1][y / 2 * frame_.linesize[1] + x / 2] - 128) / 224.0;
        const double v = (frame_.data[2][y / 2 * frame_.linesize[2] + x / 2] - 128) / 224.0;
        return {component(luma + 1.5748 * v), component(luma - 0.1873 * u - 0.4681 * v),
                component(luma + 1.8556 * u)};
    }

  private:
    static std::uint8_t component(double c) {
        return static_cast<std::uint8_t>(std::nearbyint(std::clamp(c, 0.0, 1.0) * 255.0));
    }

    const AVFrame& frame_;
    double t_;
};

struct DecodedVideo {
    std::string codec;
    int width = 0, height = 0;
    AVRational sampleAspect{0, 1};
    AVPixelFormat pixels = AV_PIX_FMT_NONE;
    AVColorSpace colourSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange colourRange = AVCOL_RANGE_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVRational frameRate{0, 1};  // the stream's own (Matroska's default duration)
    bool defaultTrack = false;
    double duration = 0;        // the file's, in seconds
    std::vector<double> times;  // each frame's start, in presentation order
    // Each packet's duration as the container says it (seconds), and
    // whether it is a key frame, in the file's order.
    std::vector<double> packetDurations;
    std::vector<bool> packetKeys;
    std::string types;       // each frame's kind (I, P, B), in presentation order
    std::vector<bool> keys;  // whether each frame is a key frame, in presentation order
};

// Decodes every frame, handing each to `each` in presentation order. Throws
// std::runtime_error when the file does not decode to its end.
inline DecodedVideo readVideo(const std::string& path,
                              const std::function<void(const DecodedFrame&)>& each = {}) {
    auto check = [&](int result, const char* what) {
        if (result < 0) {
            char reason[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(result, reason, sizeof reason);
            throw std::runtime_error(path + ": " + what + ": " + reason);
        }
        return result;
    };
    AVFormatContext* format = nullptr;
    check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open");
    struct Cleanup {
        AVFormatContext*& format;
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        ~Cleanup() {
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&decoder);
            avformat_close_input(&format);
        }
    } owned{format};
    check(avformat_find_stream_info(format, nullptr), "stream info");
    const int index =
        check(av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), "video stream");
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) throw std::runtime_error(path + ": no decoder");
    owned.decoder = avcodec_alloc_context3(codec);
    check(avcodec_parameters_to_context(owned.decoder, stream->codecpar), "parameters");
    check(avcodec_open2(owned.decoder, codec, nullptr), "decoder");

    DecodedVideo video;
    video.codec = codec->name;
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.sampleAspect =
        av_guess_sample_aspect_ratio(format, const_cast<AVStream*>(stream), nullptr);
    video.pixels = static_cast<AVPixelFormat>(stream->codecpar->format);
    video.colourSpace = stream->codecpar->color_space;
    video.colourRange = stream->codecpar->color_range;
    video.primaries = stream->codecpar->color_primaries;
    video.transfer = stream->codecpar->color_trc;
    video.frameRate = stream->r_frame_rate;
    video.defaultTrack = (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
    video.duration = format->duration / static_cast<double>(AV_TIME_BASE);

    auto receive = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(owned.decoder, owned.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "decode");
            const double t = owned.frame->best_effort_timestamp * av_q2d(stream->time_base);
            video.times.push_back(t);
            video.types += av_get_picture_type_char(owned.frame->pict_type);
            video.keys.push_back(owned.frame->key_frame != 0);
            if (each) each(DecodedFrame(*owned.frame, t));
            av_frame_unref(owned.frame);
        }
    };
    for (;;) {
        const int read = av_read_frame(format, owned.packet);
        if (read == AVERROR_EOF) break;
        check(read, "read");
        if (owned.packet->stream_index == index) {
            video.packetDurations.push_back(static_cast<double>(owned.packet->duration) *
                                            av_q2d(stream->time_base));
            video.packetKeys.push_back((owned.packet->flags & AV_PKT_FLAG_KEY) != 0);
            check(avcodec_send_packet(owned.decoder, owned.packet), "decode");
            receive();
        }
        av_packet_unref(owned.packet);
    }
    check(avcodec_send_packet(owned.decoder, nullptr), "decode");
    receive();
    return video;
}

}  // namespace codedemo::testing
