#include "video/frame_encoder.h"

#include <sys/resource.h>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "video/library_words.h"

namespace codedemo::video {

void fail(const std::string& reason) {
    throw OutputFailure{{}, reason};
}

void check(int result) {
    if (result >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    // FFmpeg's own errors are tags far beyond the system's numbers.
    const int errorNumber = AVUNERROR(result) < 4096 ? AVUNERROR(result) : 0;
    throw OutputFailure{{}, text, errorNumber};
}

namespace {

// The exception being handled, as it is.
OutputFailure caught(const std::string& path) {
    try {
        throw;
    } catch (OutputFailure& failure) {
        failure.path = path;
        return failure;
    } catch (const std::bad_alloc&) {
        return {path, "an allocation failed", ENOMEM};
    } catch (const std::system_error& e) {
        // A thread that could not start had no memory for its stack.
        if (e.code().value() == EAGAIN) return {path, "a thread could not be started", ENOMEM};
        return {path, e.what(), e.code().value()};
    } catch (const std::exception& e) {
        return {path, e.what()};
    }
}

// A write that failed is said as the system says it, whatever else ran out.
bool ofWriting(const OutputFailure& failure) {
    switch (failure.errorNumber) {
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
        case EPIPE:
        case EIO:
            return true;
        default:
            return false;
    }
}

// Under a limit on the address space (ulimit -v), what it is.
std::string addressSpaceLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    return "; the address space is limited to " + std::to_string(limit.rlim_cur >> 20) + " MB";
}

}  // namespace

// Memory that ran out shows as anything from a library (an invalid
// argument, invalid data, an external library's error) once it has said
// so in its log: the failure is then said as memory.
OutputFailure failureOfCaught(const std::string& path) {
    OutputFailure failure = caught(path);
    const std::optional<std::string> shortage = memoryShortage();
    if (!failure.outOfMemory() && !(shortage && !ofWriting(failure))) return failure;
    const std::string& words = shortage ? *shortage : failure.reason;
    return outOfMemory(path, words + addressSpaceLimit());
}

namespace {

// How much the encoders keep at once, from the frame's size: as many
// threads and stretches side by side as help at the default size, fewer
// (and a shorter look-ahead) where frames are large, so that memory stays
// bounded at every size.
struct Pipeline {
    int threads;
    int lookahead;   // frames
    int sideBySide;  // stretches between key frames
};

Pipeline pipelineOf(const VideoShape& shape) {
    const double megapixels = shape.width * static_cast<double>(shape.height) / 1e6;
    if (megapixels <= 2.1) return {6, 9, 4};
    if (megapixels <= 8.5) return {6, 10, 2};
    return {4, 5, 1};
}

// libvpx's columns of tiles, which it encodes side by side: as many as the
// width allows (each at least 256 pixels wide), at most four.
int vp9TileColumnsLog2(int width) {
    int log2 = 0;
    while (log2 < 2 && (width >> (log2 + 1)) >= 256) ++log2;
    return log2;
}

// Limited-range BT.709, the matrix players assume for pictures of this
// size, and the stream says so.
struct Yuv {
    std::uint8_t y;
    int u64, v64;  // chroma in 64ths, so that four pixels average exactly
};

Yuv yuvOf(Rgb c) {
    const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double u = (b - luma) / 1.8556, v = (r - luma) / 1.5748;
    return {static_cast<std::uint8_t>(std::nearbyint(16.0 + 219.0 * luma)),
            static_cast<int>(std::nearbyint(64.0 * (128.0 + 224.0 * u))),
            static_cast<int>(std::nearbyint(64.0 * (128.0 + 224.0 * v)))};
}

bool sameRow(const IndexedImage& image, int a, int b) {
    const auto w = static_cast<std::size_t>(image.width);
    return std::memcmp(image.pixels + a * w, image.pixels + b * w, w) == 0;
}

// Each palette colour is converted once; a row that repeats the one above
// (as scaled rows do) is a copy.
void toYuv420(const IndexedImage& image, AVFrame& frame) {
    std::array<Yuv, 256> table{};
    for (int i = 0; i < image.paletteSize; ++i) table[i] = yuvOf(image.palette[i]);
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = frame.data[0] + y * frame.linesize[0];
        if (y > 0 && sameRow(image, y, y - 1)) {
            std::memcpy(out, out - frame.linesize[0], static_cast<std::size_t>(w));
            continue;
        }
        const std::uint8_t* in = image.pixels + y * w;
        for (int x = 0; x < w; ++x) out[x] = table[in[x]].y;
    }
    for (int cy = 0; cy < h / 2; ++cy) {
        std::uint8_t* u = frame.data[1] + cy * frame.linesize[1];
        std::uint8_t* v = frame.data[2] + cy * frame.linesize[2];
        const int top = 2 * cy;
        if (cy > 0 && sameRow(image, top, top - 2) && sameRow(image, top + 1, top - 1)) {
            std::memcpy(u, u - frame.linesize[1], static_cast<std::size_t>(w / 2));
            std::memcpy(v, v - frame.linesize[2], static_cast<std::size_t>(w / 2));
            continue;
        }
        const std::uint8_t* a = image.pixels + top * w;
        const std::uint8_t* b = a + w;
        for (int cx = 0; cx < w / 2; ++cx) {
            const Yuv& p = table[a[2 * cx]];
            const Yuv& q = table[a[2 * cx + 1]];
            const Yuv& r = table[b[2 * cx]];
            const Yuv& s = table[b[2 * cx + 1]];
            u[cx] = static_cast<std::uint8_t>((p.u64 + q.u64 + r.u64 + s.u64 + 128) >> 8);
            v[cx] = static_cast<std::uint8_t>((p.v64 + q.v64 + r.v64 + s.v64 + 128) >> 8);
        }
    }
}

// Bytes blue, green, red, unused, of each palette colour.
using Bgr0Table = std::array<std::array<std::uint8_t, 4>, 256>;

Bgr0Table bgr0Table(const IndexedImage& image) {
    Bgr0Table table{};
    for (int i = 0; i < image.paletteSize; ++i)
        table[i] = {image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
    return table;
}

void toBgr0Row(const Bgr0Table& table, const IndexedImage& image, int y, std::uint8_t* out) {
    const std::uint8_t* in = image.pixels + y * image.width;
    for (int x = 0; x < image.width; ++x) std::memcpy(out + 4 * x, table[in[x]].data(), 4);
}

void toBgr0(const IndexedImage& image, AVFrame& frame) {
    const Bgr0Table table = bgr0Table(image);
    for (int y = 0; y < image.height; ++y)
        toBgr0Row(table, image, y, frame.data[0] + y * frame.linesize[0]);
}

// What the stream says of its colours. The pictures' colours are sRGB's,
// whose primaries are BT.709's; 4:2:0 stores them by limited-range BT.709,
// the matrix players assume for pictures of this size.
struct Colours {
    AVColorPrimaries primaries;
    AVColorSpace space;
    AVColorTransferCharacteristic transfer;
    AVColorRange range;
};

Colours coloursOf(AVPixelFormat pixels) {
    if (pixels == AV_PIX_FMT_YUV420P)
        return {AVCOL_PRI_BT709, AVCOL_SPC_BT709, AVCOL_TRC_BT709, AVCOL_RANGE_MPEG};
    return {AVCOL_PRI_BT709, AVCOL_SPC_RGB, AVCOL_TRC_IEC61966_2_1, AVCOL_RANGE_JPEG};
}

// A JSON string of plain text (the settings hold no control characters).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string pairsJson(const Options& options) {
    std::string out = "[";
    for (const auto& [key, value] : options)
        out += (out.size() > 1 ? "," : "") + ("[" + quoted(key) + "," + quoted(value) + "]");
    return out + "]";
}

}  // namespace

std::string settingsJson(const VideoShape& shape) {
    const Settings s = settingsOf(shape);
    const Colours colours = coloursOf(s.pixels);
    // No muxer: the module writes the Matroska itself.
    const char* muxer = s.muxer != nullptr ? s.muxer : "matroska";
    return "{\"encoder\":" + quoted(s.encoder) + ",\"muxer\":" + quoted(muxer) +
           ",\"width\":" + std::to_string(shape.width) +
           ",\"height\":" + std::to_string(shape.height) +
           ",\"rate\":" + std::to_string(shape.rate) +
           ",\"pixels\":" + quoted(av_get_pix_fmt_name(s.pixels)) +
           ",\"primaries\":" + quoted(av_color_primaries_name(colours.primaries)) +
           ",\"matrix\":" + quoted(av_color_space_name(colours.space)) +
           ",\"transfer\":" + quoted(av_color_transfer_name(colours.transfer)) +
           ",\"range\":" + quoted(av_color_range_name(colours.range)) +
           ",\"threads\":" + std::to_string(s.threads) +
           ",\"side_by_side\":" + std::to_string(s.sideBySide) +
           ",\"key_seconds\":" + std::to_string(s.keySeconds) +
           ",\"encoder_options\":" + pairsJson(s.encoderOptions) +
           ",\"muxer_options\":" + pairsJson(s.muxerOptions) + "}";
}

Settings settingsOf(const VideoShape& shape) {
    const Pipeline pipeline = pipelineOf(shape);
    switch (shape.codec) {
        case VideoCodec::H264: {
            // The closed GOPs of at most two seconds that video sites ask
            // for, with no B-frame, so no reordering and no edit list. Pixel
            // art's hard edges are kept clean without the deblocking filter,
            // which would soften them, and without the psychovisual tuning,
            // which spends bits on texture the pictures do not have; key
            // frames only where asked for, at a quality nearer the P-frames'.
            // The pictures come at most every second tick, so a lighter
            // sub-pixel search costs them nothing (docs/performance.md).
            const int keySeconds = 2;
            return {
                "mp4",
                "libx264",
                "H.264 (libx264)",
                AV_PIX_FMT_YUV420P,
                Repeats::Skipped,
                keySeconds,
                pipeline.threads,
                1,
                {{"preset", "medium"},
                 {"tune", "animation"},
                 {"crf", "18"},
                 {"forced-idr", "1"},
                 {"x264-params",
                  "bframes=0:ref=4:scenecut=0:no-deblock=1:no-psy=1:ipratio=1.1:subme=5:keyint=" +
                      std::to_string(keySeconds * shape.rate) +
                      ":rc-lookahead=" + std::to_string(pipeline.lookahead)}},
                // The index first, so that it plays while it loads.
                {{"movflags", "+faststart"}, {"use_editlist", "0"}}};
        }
        case VideoCodec::Vp9: {
            // Each VP9 key frame is costly, in time and in bytes, and libvpx
            // cannot go faster than its fifth speed at the good deadline (the
            // real-time one makes the file twice the size): the stretches
            // between key frames are long, and encoded side by side.
            const int keySeconds = 10;
            return {"webm",
                    "libvpx-vp9",
                    "VP9 (libvpx)",
                    AV_PIX_FMT_YUV420P,
                    Repeats::ShownAgain,
                    keySeconds,
                    pipeline.threads,
                    pipeline.sideBySide,
                    {{"crf", "28"},
                     {"b", "0"},
                     {"deadline", "good"},
                     {"cpu-used", "5"},
                     {"row-mt", "1"},
                     {"tile-columns", std::to_string(vp9TileColumnsLog2(shape.width))},
                     // Its look-ahead changes nothing of these pictures but
                     // the memory.
                     {"lag-in-frames", "0"},
                     // Every frame error resilient, so that the repeats
                     // written between them can code their blocks with
                     // VP9's default probabilities
                     // (video/streams/vp9_repeat.h).
                     {"error-resilient", "default"},
                     {"g", std::to_string(keySeconds * shape.rate)}},
                    {}};
        }
        case VideoCodec::Ffv1:
            // As archives keep it: every frame a key frame (a GOP of one),
            // so that each decodes and cuts alone, FFV1 version 3 with a
            // CRC in each slice, so that damage is found and kept to its
            // slice; in the Matroska the module writes itself.
            return {nullptr,
                    "ffv1",
                    "FFV1",
                    AV_PIX_FMT_BGR0,
                    Repeats::Lengthened,
                    0,
                    pipeline.threads,
                    1,
                    {{"level", "3"}, {"g", "1"}, {"slicecrc", "1"}},
                    {}};
    }
    return {};
}

std::array<std::uint8_t, 16> md5OfBgr0(const IndexedImage& image) {
    struct FreeMd5 {
        void operator()(AVMD5* md5) const { av_free(md5); }
    };
    const std::unique_ptr<AVMD5, FreeMd5> md5(av_md5_alloc());
    if (md5 == nullptr) check(AVERROR(ENOMEM));
    av_md5_init(md5.get());
    const Bgr0Table table = bgr0Table(image);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(4 * image.width));
    for (int y = 0; y < image.height; ++y) {
        toBgr0Row(table, image, y, row.data());
        av_md5_update(md5.get(), row.data(), row.size());
    }
    std::array<std::uint8_t, 16> sum{};
    av_md5_final(md5.get(), sum.data());
    return sum;
}

FrameEncoder::FrameEncoder(const Settings& settings, const VideoShape& shape, bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
    if (codec == nullptr)
        fail(std::string("this FFmpeg has no ") + settings.encoderName + " encoder");
    context_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    if (context_ == nullptr || frame_ == nullptr) check(AVERROR(ENOMEM));
    context_->width = shape.width;
    context_->height = shape.height;
    context_->pix_fmt = settings.pixels;
    context_->time_base = {1, shape.rate};
    context_->framerate = {shape.rate, 1};
    context_->sample_aspect_ratio = {shape.pixel.width, shape.pixel.height};
    context_->thread_count = settings.threads;
    // No version or date in the file: the same run gives the same bytes.
    context_->flags |= AV_CODEC_FLAG_BITEXACT;
    if (globalHeader) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const Colours colours = coloursOf(settings.pixels);
    context_->color_primaries = colours.primaries;
    context_->colorspace = colours.space;
    context_->color_trc = colours.transfer;
    context_->color_range = colours.range;
    check(withOptions(settings.encoderOptions, [&](AVDictionary** options) {
        return avcodec_open2(context_.get(), codec, options);
    }));
    frame_->format = settings.pixels;
    frame_->width = shape.width;
    frame_->height = shape.height;
    check(av_frame_get_buffer(frame_.get(), 0));
}

void FrameEncoder::convert(const IndexedImage& image) {
    check(av_frame_make_writable(frame_.get()));
    if (frame_->format == AV_PIX_FMT_BGR0)
        toBgr0(image, *frame_);
    else
        toYuv420(image, *frame_);
}

void FrameEncoder::send(std::int64_t tick, std::int64_t ticks, bool key) {
    frame_->pts = tick;
    frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    durations_[tick] = ticks;
    check(avcodec_send_frame(context_.get(), frame_.get()));
}

void FrameEncoder::flush() {
    check(avcodec_send_frame(context_.get(), nullptr));
}

bool FrameEncoder::receive(AVPacket& packet) {
    const int received = avcodec_receive_packet(context_.get(), &packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return false;
    check(received);
    packet.duration = 1;
    if (const auto duration = durations_.find(packet.pts); duration != durations_.end()) {
        packet.duration = duration->second;
        durations_.erase(duration);
    }
    return true;
}

}  // namespace codedemo::video
