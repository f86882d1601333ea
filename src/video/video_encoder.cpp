// The video module: FFmpeg's encoders and muxers behind the plain
// interface of video_encoder.h, loaded by the recorder only when a run
// records a video.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "video/frame_encoder.h"
#include "video/library_words.h"
#include "video/matroska_writer.h"
#include "video/side_by_side.h"
#include "video/streams/frame_repeater.h"
#include "video/streams/h264_repeat.h"
#include "video/streams/vp9_repeat.h"
#include "video/video_encoder.h"

namespace codedemo {

namespace {

using video::check;
using video::fail;
using video::failureOfCaught;
using video::FrameEncoder;
using video::Repeats;
using video::SideBySide;
using video::withOptions;

constexpr int kIoBufferBytes = 64 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

// The file, written where it stands through its descriptor: the muxers
// seek back to complete their index, and MP4 reads its frames back to put
// its index in front of them. Each cursor keeps its own place.
struct FileCursor {
    int descriptor = -1;
    std::int64_t at = 0;
};

int writeToFile(void* opaque, WrittenBytes data, int size) {
    auto* cursor = static_cast<FileCursor*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(cursor->descriptor, data + done,
                                   static_cast<std::size_t>(size - done), cursor->at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return AVERROR(errno);
        if (n == 0) return AVERROR(EIO);
        done += static_cast<int>(n);
        cursor->at += n;
    }
    return size;
}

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

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence) {
    auto* cursor = static_cast<FileCursor*>(opaque);
    struct stat file {};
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
    cursor->at = to;
    return to;
}

// Room in the file for what the encoders have made, taken as they make it.
// The stretches side by side are written one after the other, and the
// muxer holds a cluster until it is complete, so the file lags what is
// encoded by up to the stretches ahead of the oldest: a disk that cannot
// hold what is made, or a size limit that it passes, ends the recording
// now rather than when the writing gets there. The room is taken beyond the
// file's end without changing its size, and what the file did not use is
// given back as it is completed.
class FileRoom {
  public:
    explicit FileRoom(int descriptor) : descriptor_(descriptor) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            sizeLimit_ = static_cast<std::int64_t>(limit.rlim_cur);
    }

    // Throws OutputFailure.
    void take(std::int64_t bytes) {
        std::lock_guard lock(mutex_);
        if (sizeLimit_ && bytes > *sizeLimit_) throw failureOf({}, EFBIG);
        if (!supported_ || bytes <= taken_) return;
        // A step at a time, or exactly what is made where the step is
        // more than the disk has.
        const std::int64_t step = (bytes / kRoomStep + 1) * kRoomStep;
        for (const std::int64_t size : {step, bytes}) {
            if (::fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, size) == 0) {
                taken_ = size;
                return;
            }
            if (errno != ENOSPC) {
                // A file system that cannot set room aside: the writes tell.
                supported_ = false;
                return;
            }
        }
        throw failureOf({}, ENOSPC);
    }

    void giveBack() {
        std::lock_guard lock(mutex_);
        struct stat file {};
        if (taken_ == 0 || ::fstat(descriptor_, &file) != 0 || file.st_size >= taken_) return;
        // Cutting the file at its own end frees what lies beyond it.
        if (::ftruncate(descriptor_, file.st_size) == 0) taken_ = 0;
    }

  private:
    static constexpr std::int64_t kRoomStep = 1 << 20;

    std::mutex mutex_;
    int descriptor_;
    std::optional<std::int64_t> sizeLimit_;
    std::int64_t taken_ = 0;
    bool supported_ = true;
};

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
    av_freep(&io->buffer);
    avio_context_free(&io);
}

// The stream's headers, in place of the encoder's.
void replaceHeaders(AVCodecParameters& parameters, const Bytes& headers) {
    auto* copy =
        static_cast<std::uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (copy == nullptr) check(AVERROR(ENOMEM));
    std::memcpy(copy, headers.data(), headers.size());
    av_free(parameters.extradata);
    parameters.extradata = copy;
    parameters.extradata_size = static_cast<int>(headers.size());
}

// What writes the frames after each held picture's first, for the stream
// the encoder's parameters describe (which the H.264 repeats give headers
// of their own).
std::unique_ptr<FrameRepeater> repeaterOf(Repeats repeats, AVCodecParameters& parameters) {
    switch (repeats) {
        case Repeats::Lengthened:
            return std::make_unique<NoRepeats>();
        case Repeats::Skipped: {
            std::optional<H264Repeats> h264 = H264Repeats::of(
                {parameters.extradata, static_cast<std::size_t>(parameters.extradata_size)});
            if (!h264) fail("this x264 makes frames that cannot be repeated");
            replaceHeaders(parameters, h264->headers());
            return std::make_unique<H264Repeats>(std::move(*h264));
        }
        case Repeats::ShownAgain:
            return std::make_unique<Vp9Repeats>();
    }
    fail("no way to repeat this format's frames");
}

class FfmpegEncoder : public VideoEncoder {
  public:
    FfmpegEncoder() = default;

    // Sets up the encoder and the muxer and writes the file's header. Throws
    // OutputFailure; what was set up is freed with the encoder.
    void open(const VideoShape& shape) {
        path_ = shape.path;
        // Failures are reported as the program's own messages.
        video::keepLibraryWords();
        const video::Settings settings = video::settingsOf(shape);
        keyTicks_ = static_cast<std::int64_t>(settings.keySeconds) * shape.rate;
        cursor_ = {shape.descriptor, 0};
        room_.emplace(shape.descriptor);
        repeat_ = av_packet_alloc();
        if (repeat_ == nullptr) check(AVERROR(ENOMEM));
        if (settings.muxer == nullptr) {
            openMatroska(settings, shape);
            return;
        }
        check(avformat_alloc_output_context2(&muxer_, nullptr, settings.muxer, nullptr));
        const bool globalHeader = (muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        auto first = std::make_unique<FrameEncoder>(settings, shape, globalHeader);
        const AVCodecContext& encoder = first->context();
        timeBase_ = encoder.time_base;

        stream_ = avformat_new_stream(muxer_, nullptr);
        if (stream_ == nullptr) check(AVERROR(ENOMEM));
        stream_->time_base = timeBase_;
        // Matroska's default frame length.
        stream_->avg_frame_rate = encoder.framerate;
        stream_->sample_aspect_ratio = encoder.sample_aspect_ratio;
        stream_->disposition = AV_DISPOSITION_DEFAULT;
        check(avcodec_parameters_from_context(stream_->codecpar, &encoder));
        repeater_ = repeaterOf(settings.repeats, *stream_->codecpar);
        frames_ = std::make_unique<SideBySide>(
            settings, shape, globalHeader, std::move(first),
            [this](AVPacket& packet) { writeFrames(packet); },
            [this](std::int64_t made) { room_->take(made); });

        muxer_->pb = fileContext(cursor_, true);
        if (muxer_->pb == nullptr) check(AVERROR(ENOMEM));
        muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
        // MP4's second pass reads back what it wrote.
        muxer_->opaque = this;
        muxer_->io_open = openForReading;
        muxer_->io_close2 = closeReading;
        check(withOptions(settings.muxerOptions, [&](AVDictionary** options) {
            return avformat_write_header(muxer_, options);
        }));
    }

    ~FfmpegEncoder() override {
        frames_.reset();
        matroska_.reset();
        freeContext(io_);
        freeContext(checksumIo_);
        if (muxer_ != nullptr) freeContext(muxer_->pb);
        avformat_free_context(muxer_);
        av_packet_free(&repeat_);
    }
    FfmpegEncoder(const FfmpegEncoder&) = delete;
    FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

    VideoFailure encode(const IndexedImage& image, std::int64_t tick, std::int64_t ticks) override {
        return guarded([&] {
            encodeImage(image, tick, ticks);
            frames_->writeEncoded();
        });
    }

    VideoFailure finish() override {
        return guarded([&] {
            frames_->finish();
            if (matroska_) {
                matroska_->finish();
                room_->giveBack();
                if (checksumIo_ == nullptr) return;
                avio_flush(checksumIo_);
                checkChecksums();
                return;
            }
            check(av_write_trailer(muxer_));
            avio_flush(muxer_->pb);
            check(muxer_->pb->error);
            room_->giveBack();
        });
    }

    void abandon() override { frames_->abandon(); }

  private:
    // The lossless video, in the Matroska the module writes itself
    // (matroska_writer.h), with the encoder's configuration as the track's.
    void openMatroska(const video::Settings& settings, const VideoShape& shape) {
        auto first = std::make_unique<FrameEncoder>(settings, shape, true);
        const AVCodecContext& encoder = first->context();
        timeBase_ = encoder.time_base;
        video::MatroskaTrack track{encoder.width,
                                   encoder.height,
                                   encoder.sample_aspect_ratio,
                                   shape.rate,
                                   encoder.color_primaries,
                                   encoder.color_trc,
                                   encoder.colorspace,
                                   encoder.color_range,
                                   {encoder.extradata, encoder.extradata + encoder.extradata_size}};
        repeater_ = std::make_unique<NoRepeats>();
        frames_ = std::make_unique<SideBySide>(
            settings, shape, true, std::move(first),
            [this](AVPacket& packet) { writeFrames(packet); },
            [this](std::int64_t made) { room_->take(made); });
        io_ = fileContext(cursor_, true);
        if (io_ == nullptr) check(AVERROR(ENOMEM));
        matroska_ = std::make_unique<video::MatroskaWriter>(*io_, track);
        if (shape.checksums < 0) return;
        checksumCursor_ = {shape.checksums, 0};
        checksumIo_ = fileContext(checksumCursor_, true);
        if (checksumIo_ == nullptr) check(AVERROR(ENOMEM));
        frameBytes_ = 4 * encoder.width * encoder.height;
        // FFmpeg's framemd5 (libavformat/hashenc.c), version 2, as
        // `ffmpeg -fflags +bitexact -f framemd5` heads it, in ticks of the
        // rate; each line a stored frame with its picture's whole length.
        AVRational aspect = encoder.sample_aspect_ratio;
        av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, 1 << 30);
        avio_printf(checksumIo_,
                    "#format: frame checksums\n#version: 2\n#hash: MD5\n#tb 0: 1/%d\n"
                    "#media_type 0: video\n#codec_id 0: rawvideo\n#dimensions 0: %dx%d\n"
                    "#sar 0: %d/%d\n#stream#, dts,        pts, duration,     size, hash\n",
                    shape.rate, encoder.width, encoder.height, aspect.num, aspect.den);
        checkChecksums();
    }

    void writeChecksum(const IndexedImage& image, std::int64_t tick, std::int64_t ticks) {
        const std::array<std::uint8_t, 16> sum = video::md5OfBgr0(image);
        std::array<char, 2 * 16 + 1> hex{};
        for (std::size_t i = 0; i < sum.size(); ++i)
            std::snprintf(hex.data() + 2 * i, 3, "%02x", sum[i]);
        avio_printf(checksumIo_, "0, %10" PRId64 ", %10" PRId64 ", %8" PRId64 ", %8d, %s\n", tick,
                    tick, ticks, frameBytes_, hex.data());
        checkChecksums();
    }

    void checkChecksums() const {
        if (checksumIo_->error < 0) check(checksumIo_->error);
    }

    template <typename Work>
    VideoFailure guarded(Work work) {
        if (failure_) return failure_;
        try {
            work();
        } catch (...) {
            failure_ = failureOfCaught(path_);
        }
        return failure_;
    }

    void encodeImage(const IndexedImage& image, std::int64_t tick, std::int64_t ticks) {
        if (checksumIo_ != nullptr) writeChecksum(image, tick, ticks);
        if (repeater_->repeats())
            addHold(image, tick, tick + ticks);
        else
            frames_->add(image, tick, ticks, false);
    }

    // A held picture goes to the encoder once, and again wherever the hold
    // needs a key frame.
    void addHold(const IndexedImage& image, std::int64_t from, std::int64_t to) {
        bool key = startsKey(from, true);
        std::int64_t start = from;
        for (std::int64_t t = from + 1; t < to; ++t) {
            if (t - lastKey_ < keyTicks_) continue;
            addPart(image, from, start, t, key);
            start = t;
            key = startsKey(t, false);
        }
        addPart(image, from, start, to, key);
    }

    // The hold's ticks `start` to `end - 1`; the image is taken in once.
    void addPart(const IndexedImage& image, std::int64_t from, std::int64_t start, std::int64_t end,
                 bool key) {
        if (start == from)
            frames_->add(image, start, end - start, key);
        else
            frames_->addAgain(start, end - start, key);
    }

    // A key frame where a picture starts once three quarters of the longest
    // stretch between them have passed, else at its end.
    bool startsKey(std::int64_t tick, bool pictureStarts) {
        const std::int64_t since = tick - lastKey_;
        const bool key =
            tick == 0 || since >= keyTicks_ || (pictureStarts && 4 * since >= 3 * keyTicks_);
        if (key) lastKey_ = tick;
        return key;
    }

    // The encoder's packet, then the frames that repeat it.
    void writeFrames(AVPacket& packet) {
        const std::int64_t tick = packet.pts, ticks = packet.duration;
        if (!repeater_->repeats()) {
            writePacket(packet);
            return;
        }
        if (const std::optional<Bytes> unit =
                repeater_->carried({packet.data, static_cast<std::size_t>(packet.size)}))
            replaceData(packet, *unit);
        packet.duration = 1;
        writePacket(packet);
        for (std::int64_t t = tick + 1; t < tick + ticks; ++t) writeRepeat(t);
    }

    static void replaceData(AVPacket& packet, const Bytes& unit) {
        const int change = static_cast<int>(unit.size()) - packet.size;
        check(av_packet_make_writable(&packet));
        if (change > 0) check(av_grow_packet(&packet, change));
        if (change < 0) av_shrink_packet(&packet, static_cast<int>(unit.size()));
        std::memcpy(packet.data, unit.data(), unit.size());
    }

    void writeRepeat(std::int64_t tick) {
        const std::optional<Bytes> frame = repeater_->repeat();
        if (!frame) fail("the encoder's frames could not be repeated");
        check(av_new_packet(repeat_, static_cast<int>(frame->size())));
        std::memcpy(repeat_->data, frame->data(), frame->size());
        repeat_->pts = repeat_->dts = tick;
        repeat_->duration = 1;
        writePacket(*repeat_);
    }

    // Takes the packet's data.
    void writePacket(AVPacket& packet) {
        if (matroska_) {
            matroska_->write(packet.data, packet.size, packet.pts, packet.duration);
            av_packet_unref(&packet);
            return;
        }
        packet.stream_index = stream_->index;
        av_packet_rescale_ts(&packet, timeBase_, stream_->time_base);
        check(av_interleaved_write_frame(muxer_, &packet));
    }

    static int openForReading(AVFormatContext* muxer, AVIOContext** io, const char* /*url*/,
                              int flags, AVDictionary** /*options*/) {
        auto* self = static_cast<FfmpegEncoder*>(muxer->opaque);
        if ((flags & AVIO_FLAG_WRITE) != 0 || self->reading_) return AVERROR(EINVAL);
        avio_flush(muxer->pb);
        self->reader_ = {self->cursor_.descriptor, 0};
        *io = fileContext(self->reader_, false);
        if (*io == nullptr) return AVERROR(ENOMEM);
        self->reading_ = true;
        return 0;
    }

    static int closeReading(AVFormatContext* muxer, AVIOContext* io) {
        auto* self = static_cast<FfmpegEncoder*>(muxer->opaque);
        freeContext(io);
        self->reading_ = false;
        return 0;
    }

    std::string path_;
    VideoFailure failure_;
    std::int64_t keyTicks_ = 0;
    std::int64_t lastKey_ = 0;
    AVRational timeBase_{1, 1};
    FileCursor cursor_;
    std::optional<FileRoom> room_;
    FileCursor reader_;
    bool reading_ = false;
    AVFormatContext* muxer_ = nullptr;  // FFmpeg's muxer, or none:
    AVIOContext* io_ = nullptr;         // the module's own Matroska's file
    std::unique_ptr<video::MatroskaWriter> matroska_;
    FileCursor checksumCursor_;
    AVIOContext* checksumIo_ = nullptr;  // each frame's checksum, where asked
    int frameBytes_ = 0;
    AVStream* stream_ = nullptr;
    AVPacket* repeat_ = nullptr;
    std::unique_ptr<FrameRepeater> repeater_;
    std::unique_ptr<SideBySide> frames_;
};

}  // namespace
}  // namespace codedemo

extern "C" __attribute__((visibility("default"))) void codedemoVideoSettings(
    const codedemo::VideoShape& shape, std::string& settings) {
    settings = codedemo::video::settingsJson(shape);
}

extern "C" __attribute__((visibility("default"))) int codedemoVideoModuleVersion() {
    return codedemo::kVideoModuleVersion;
}

extern "C" __attribute__((visibility("default"))) codedemo::VideoEncoder* codedemoMakeVideoEncoder(
    const codedemo::VideoShape& shape, codedemo::OutputFailure& failure) {
    try {
        auto encoder = std::make_unique<codedemo::FfmpegEncoder>();
        encoder->open(shape);
        return encoder.release();
    } catch (...) {
        failure = codedemo::video::failureOfCaught(shape.path);
    }
    return nullptr;
}
