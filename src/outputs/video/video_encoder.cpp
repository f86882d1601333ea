// The video module: FFmpeg's encoders and muxers behind the plain
// interface of outputs/video_encoder.h, loaded by the recorder only when a
// run records a video.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "outputs/video_encoder.h"

namespace codedemo {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

std::string reasonOf(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

using Options = std::vector<std::pair<std::string, std::string>>;

struct Settings {
    const char* muxer;
    const char* encoder;
    const char* encoderName;  // as a message says it
    AVPixelFormat pixels;
    // Each picture stored once with its length, rather than once a tick:
    // every FFV1 frame is a whole picture, so repeats would make the
    // archive five times larger; the others store a repeat in a few bytes.
    bool picturesOnce;
    // The encoder is told which frames repeat the one before, so that they
    // cost a few bytes and no time: H.264's take the quality of the
    // picture's first frame rather than refining it frame by frame.
    bool marksRepeats;
    Options encoderOptions;
    Options muxerOptions;
};

// How many frames the encoders keep at once, from the frame's size: as
// many threads as help at the default size, fewer (and a shorter look
// ahead) where frames are large, so that memory stays bounded at every
// size. A fixed number rather than the machine's: the threads shape the
// stream, and the same options give the same file on every machine.
struct Pipeline {
    int threads;
    int lookahead;  // frames
};

Pipeline pipelineOf(const VideoShape& shape) {
    const double megapixels = shape.width * static_cast<double>(shape.height) / 1e6;
    if (megapixels <= 2.1) return {6, 10};
    if (megapixels <= 8.5) return {6, 10};
    return {4, 5};
}

// libvpx's columns of tiles, which it encodes side by side: as many as the
// width allows (each at least 256 pixels wide), at most four.
int vp9TileColumnsLog2(int width) {
    int log2 = 0;
    while (log2 < 2 && (width >> (log2 + 1)) >= 256) ++log2;
    return log2;
}

Settings settingsOf(const VideoShape& shape) {
    const Pipeline pipeline = pipelineOf(shape);
    const std::string gop = std::to_string(2 * shape.rate);
    switch (shape.format) {
        case VideoFormat::Mp4:
            // The animation tuning keeps the flat areas and hard edges of
            // pixel art clean at a modest size. Most frames repeat the one
            // before, and x264 analyses each of their macroblocks before it
            // skips it: a diamond search at the first sub-pixel level
            // against one reference, with no trellis, and the look-ahead in
            // a thread of its own, make that analysis cheap, and cost the
            // pictures little (measured in docs/performance.md). The frame
            // types are the encoder's own (markFrame).
            return {"mp4",
                    "libx264",
                    "H.264 (libx264)",
                    AV_PIX_FMT_YUV420P,
                    false,
                    true,
                    {{"preset", "medium"},
                     {"tune", "animation"},
                     {"crf", "18"},
                     {"forced-idr", "1"},
                     {"x264-params", "bframes=0:ref=1:me=dia:subme=1:trellis=0:keyint=" + gop +
                                         ":rc-lookahead=" + std::to_string(pipeline.lookahead)}},
                    // The index first, so that it plays while it loads.
                    {{"movflags", "+faststart"}, {"use_editlist", "0"}}};
        case VideoFormat::WebM:
            return {"webm",
                    "libvpx-vp9",
                    "VP9 (libvpx)",
                    AV_PIX_FMT_YUV420P,
                    false,
                    false,
                    {{"crf", "28"},
                     {"b", "0"},
                     {"deadline", "good"},
                     {"cpu-used", "5"},
                     {"row-mt", "1"},
                     {"tile-columns", std::to_string(vp9TileColumnsLog2(shape.width))},
                     {"lag-in-frames", std::to_string(pipeline.lookahead)},
                     {"g", gop}},
                    {}};
        case VideoFormat::Mkv:
            return {"matroska", "ffv1", "FFV1", AV_PIX_FMT_BGR0, true, false, {{"level", "3"}}, {}};
        case VideoFormat::Gif:
            break;  // the GIF recorder's: no muxer, so opening fails
    }
    return {};
}

// The file, written where it stands through its descriptor: the muxers
// seek back to complete their index, and MP4 reads its frames back to put
// its index in front of them. Each cursor keeps its own place.
struct FileCursor {
    // Borrowed from the shape: nothing here opens or closes it, and -1 stands until open() fills
    // the cursor in.
    int descriptor = -1;
    std::int64_t at = 0;
};

// pwrite may take less than it was given, so the loop goes on from where it stopped. If 65536
// bytes are asked and the first call takes 40960, the second writes the other 24576 at the
// advanced offset. The result is `size` or a negative error, not a partial count.
int writeToFile(void* opaque, WrittenBytes data, int size) {
    auto* cursor = static_cast<FileCursor*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(cursor->descriptor, data + done,
                                   static_cast<std::size_t>(size - done), cursor->at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        // Without this a write that makes no progress would keep the loop turning for good.
        if (n == 0) return AVERROR(EIO);
        done += static_cast<int>(n);
        cursor->at += n;
    }
    return size;
}

// Unlike the write, one short read is enough, since FFmpeg calls again for more. The end of the
// file has to be reported as AVERROR_EOF instead of zero bytes.
int readFromFile(void* opaque, std::uint8_t* data, int size) {
    auto* cursor = static_cast<FileCursor*>(opaque);
    for (;;) {
        const ssize_t n =
            ::pread(cursor->descriptor, data, static_cast<std::size_t>(size), cursor->at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR_EOF;
        cursor->at += n;
        return static_cast<int>(n);
    }
}

// Only the cursor moves, not the descriptor's own position, so the writer and the reader cannot
// disturb each other. AVSEEK_SIZE is a question rather than a seek: it returns the file's length
// and leaves the cursor where it was.
std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    auto* cursor = static_cast<FileCursor*>(opaque);
    struct stat file {};
    // AVSEEK_FORCE is a hint that may be or'ed into `whence`, so it is masked off before each
    // comparison. Only these two cases need the file's size.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE || (whence & ~AVSEEK_FORCE) == SEEK_END) {
        if (::fstat(cursor->descriptor, &file) != 0) return AVERROR(errno);
    }
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return file.st_size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = cursor->at + offset;
            break;
        case SEEK_END:
            to = file.st_size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    // A place beyond the end is accepted: a later write there extends the file, and a read there
    // reports its end.
    cursor->at = to;
    return to;
}

// The context keeps the cursor's address, so the cursor must outlive it; both cursors are
// therefore members of the encoder. A null result means out of memory, with nothing left
// allocated.
AVIOContext* fileContext(FileCursor& cursor, bool writing) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) return nullptr;
    AVIOContext* io = avio_alloc_context(buffer, kIoBufferBytes, writing ? 1 : 0, &cursor,
                                         writing ? nullptr : readFromFile,
                                         writing ? writeToFile : nullptr, seekInFile);
    if (io == nullptr) av_free(buffer);
    return io;
}

void freeContext(AVIOContext*& io) {
    if (io == nullptr) return;
    // avio_context_free leaves the buffer alone, so it goes first. It is taken from the context
    // because FFmpeg may have replaced the one allocated in fileContext. Bytes still waiting in it
    // are dropped, not written.
    av_freep(&io->buffer);
    avio_context_free(&io);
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

// Bytes blue, green, red, unused.
void toBgr0(const IndexedImage& image, AVFrame& frame) {
    std::array<std::array<std::uint8_t, 4>, 256> table{};
    for (int i = 0; i < image.paletteSize; ++i)
        table[i] = {image.palette[i].blue, image.palette[i].green, image.palette[i].red, 0};
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* out = frame.data[0] + y * frame.linesize[0];
        const std::uint8_t* in = image.pixels + y * image.width;
        for (int x = 0; x < image.width; ++x) std::memcpy(out + 4 * x, table[in[x]].data(), 4);
    }
}

// A failure inside the module, carried to the interface as its reason.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FfmpegEncoder : public VideoEncoder {
  public:
    FfmpegEncoder() = default;

    // Sets up the encoder and the muxer and writes the file's header. Throws
    // Failure; what was set up is freed with the encoder.
    void open(const VideoShape& shape) {
        // Failures are reported as the program's own messages.
        av_log_set_level(AV_LOG_QUIET);
        const Settings settings = settingsOf(shape);
        const Pipeline pipeline = pipelineOf(shape);
        picturesOnce_ = settings.picturesOnce;
        marksRepeats_ = settings.marksRepeats;
        rate_ = shape.rate;
        cursor_ = {shape.descriptor, 0};
        const AVRational tick{1, shape.rate};
        check(avformat_alloc_output_context2(&muxer_, nullptr, settings.muxer, nullptr));
        const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
        if (codec == nullptr)
            throw Failure(std::string("this FFmpeg has no ") + settings.encoderName + " encoder");
        encoder_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr) check(AVERROR(ENOMEM));

        encoder_->width = shape.width;
        encoder_->height = shape.height;
        encoder_->pix_fmt = settings.pixels;
        encoder_->time_base = tick;
        encoder_->framerate = {shape.rate, 1};
        encoder_->sample_aspect_ratio = {shape.pixel.width, shape.pixel.height};
        encoder_->thread_count = pipeline.threads;
        // No version or date in the file: the same run gives the same bytes.
        encoder_->flags |= AV_CODEC_FLAG_BITEXACT;
        // The pictures' colours are sRGB's, whose primaries are BT.709's;
        // 4:2:0 stores them by limited-range BT.709, the matrix players
        // assume for pictures of this size.
        encoder_->color_primaries = AVCOL_PRI_BT709;
        if (settings.pixels == AV_PIX_FMT_YUV420P) {
            encoder_->colorspace = AVCOL_SPC_BT709;
            encoder_->color_trc = AVCOL_TRC_BT709;
            encoder_->color_range = AVCOL_RANGE_MPEG;
        } else {
            encoder_->colorspace = AVCOL_SPC_RGB;
            encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
            encoder_->color_range = AVCOL_RANGE_JPEG;
        }
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        for (const auto& [key, value] : settings.encoderOptions)
            av_dict_set(&options, key.c_str(), value.c_str(), 0);
        const int opened = avcodec_open2(encoder_, codec, &options);
        av_dict_free(&options);
        check(opened);

        stream_ = avformat_new_stream(muxer_, nullptr);
        if (stream_ == nullptr) check(AVERROR(ENOMEM));
        stream_->time_base = tick;
        // Matroska's default frame length.
        stream_->avg_frame_rate = encoder_->framerate;
        stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
        stream_->disposition = AV_DISPOSITION_DEFAULT;
        check(avcodec_parameters_from_context(stream_->codecpar, encoder_));

        frame_->format = settings.pixels;
        frame_->width = shape.width;
        frame_->height = shape.height;
        check(av_frame_get_buffer(frame_, 0));

        muxer_->pb = fileContext(cursor_, true);
        if (muxer_->pb == nullptr) check(AVERROR(ENOMEM));
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
        // MP4's second pass reads back what it wrote.
        muxer_->opaque = this;
        muxer_->io_open = openForReading;
        muxer_->io_close2 = closeReading;
        for (const auto& [key, value] : settings.muxerOptions)
            av_dict_set(&options, key.c_str(), value.c_str(), 0);
        const int written = avformat_write_header(muxer_, &options);
        av_dict_free(&options);
        check(written);
    }

    ~FfmpegEncoder() override {
        if (muxer_ != nullptr) freeContext(muxer_->pb);
        avformat_free_context(muxer_);
        avcodec_free_context(&encoder_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }
    FfmpegEncoder(const FfmpegEncoder&) = delete;
    FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

    std::string encode(const IndexedImage& image, std::int64_t tick, std::int64_t ticks) override {
        return guarded([&] { encodeImage(image, tick, ticks); });
    }

    std::string finish() override {
        return guarded([&] {
            // A tool that ignores the last frame's length (a transcode, a
            // seek near the end) still keeps the last picture to the end.
            if (picturesOnce_ && lastTicks_ > 1) sendFrame(lastTick_ + lastTicks_ - 1, 1, true);
            check(avcodec_send_frame(encoder_, nullptr));
            writePackets();
            check(av_write_trailer(muxer_));
            avio_flush(muxer_->pb);
            check(muxer_->pb->error);
        });
    }

  private:
    template <typename Work>
    std::string guarded(Work work) {
        if (!failure_.empty()) return failure_;
        try {
            work();
        } catch (const std::bad_alloc&) {
            failure_ = reasonOf(AVERROR(ENOMEM));
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        return failure_;
    }

    void encodeImage(const IndexedImage& image, std::int64_t tick, std::int64_t ticks) {
        check(av_frame_make_writable(frame_));
        if (frame_->format == AV_PIX_FMT_BGR0)
            toBgr0(image, *frame_);
        else
            toYuv420(image, *frame_);
        lastTick_ = tick;
        lastTicks_ = ticks;
        if (picturesOnce_) {
            sendFrame(tick, ticks, false);
            return;
        }
        for (std::int64_t t = tick; t < tick + ticks; ++t) sendFrame(t, 1, t != tick);
    }

    void sendFrame(std::int64_t tick, std::int64_t ticks, bool repeat) {
        frame_->pts = tick;
        durations_[tick] = ticks;
        if (marksRepeats_) markFrame(tick, repeat);
        check(avcodec_send_frame(encoder_, frame_));
        writePackets();
    }

    // The closed GOPs of at most two seconds that video sites ask for: a
    // key frame where a picture starts once a second and a half has
    // passed, else at two seconds. Every other frame is a P-frame (no
    // B-frame, so no reordering and no edit list), and a repeat is coded at
    // the coarsest quantiser, where nothing but the copy of the frame before
    // is worth its bits.
    void markFrame(std::int64_t tick, bool repeat) {
        const std::int64_t since = tick - lastKey_;
        const bool key = tick == 0 || since >= 2 * rate_ || (!repeat && 2 * since >= 3 * rate_);
        if (key) lastKey_ = tick;
        frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P;
        av_frame_remove_side_data(frame_, AV_FRAME_DATA_REGIONS_OF_INTEREST);
        if (!repeat || key) return;
        AVFrameSideData* data = av_frame_new_side_data(frame_, AV_FRAME_DATA_REGIONS_OF_INTEREST,
                                                       sizeof(AVRegionOfInterest));
        if (data == nullptr) check(AVERROR(ENOMEM));
        auto* region = reinterpret_cast<AVRegionOfInterest*>(data->data);
        *region = {sizeof(AVRegionOfInterest), 0, frame_->height, 0, frame_->width, {1, 1}};
    }

    static int openForReading(AVFormatContext* muxer, AVIOContext** io, const char* /*url*/,
                              int flags, AVDictionary** /*options*/) {
        auto* self = static_cast<FfmpegEncoder*>(muxer->opaque);
        // There is one reader_, so a second reader at the same time is refused, as is opening for
        // writing.
        if ((flags & AVIO_FLAG_WRITE) != 0 || self->reading_) return AVERROR(EINVAL);
        // Bytes still in the writer's buffer are not in the file yet, and the reader would miss
        // them.
        avio_flush(muxer->pb);
        self->reader_ = {self->cursor_.descriptor, 0};
        *io = fileContext(self->reader_, false);
        if (*io == nullptr) return AVERROR(ENOMEM);
        self->reading_ = true;
        return 0;
    }

    static int closeReading(AVFormatContext* muxer, AVIOContext* io) {
        auto* self = static_cast<FfmpegEncoder*>(muxer->opaque);
        // Frees only the context and its buffer; the descriptor stays open for the writer.
        freeContext(io);
        self->reading_ = false;
        return 0;
    }

    void writePackets() {
        for (;;) {
            const int received = avcodec_receive_packet(encoder_, packet_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received);
            const auto duration = durations_.find(packet_->pts);
            if (duration != durations_.end()) {
                packet_->duration = duration->second;
                durations_.erase(duration);
            }
            packet_->stream_index = stream_->index;
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            check(av_interleaved_write_frame(muxer_, packet_));
        }
    }

    static void check(int result) {
        if (result < 0) throw Failure(reasonOf(result));
    }

    std::string failure_;
    bool picturesOnce_ = false;
    bool marksRepeats_ = false;
    int rate_ = 0;
    std::int64_t lastKey_ = 0;
    std::int64_t lastTick_ = 0, lastTicks_ = 0;
    FileCursor cursor_;
    FileCursor reader_;
    bool reading_ = false;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Each frame's length, until its packet comes out of the encoder.
    std::map<std::int64_t, std::int64_t> durations_;
};

}  // namespace
}  // namespace codedemo

extern "C" __attribute__((visibility("default"))) int codedemoVideoModuleVersion() {
    return codedemo::kVideoModuleVersion;
}

// The caller owns the result and deletes it through the virtual destructor. If open() throws, the
// half-made encoder is destroyed here, and the exception becomes `reason` with a null result.
extern "C" __attribute__((visibility("default"))) codedemo::VideoEncoder* codedemoMakeVideoEncoder(
    const codedemo::VideoShape& shape, std::string& reason) {
    try {
        auto encoder = std::make_unique<codedemo::FfmpegEncoder>();
        encoder->open(shape);
        return encoder.release();
    } catch (const std::bad_alloc&) {
        reason = std::generic_category().message(ENOMEM);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    return nullptr;
}
