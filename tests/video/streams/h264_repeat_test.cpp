#include "video/streams/h264_repeat.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/named_case.h"

namespace codedemo {
namespace {

using testing::PrintTo;

void check(int result, const char* what) {
    if (result < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, reason, sizeof reason);
        throw std::runtime_error(std::string(what) + ": " + reason);
    }
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

struct Stream {
    Bytes headers;
    std::vector<Bytes> units;  // one a picture, in order
};

// The cases' settings are literals: GCC 12 at -O2 takes strings built in
// the cases' aggregates for maybe uninitialized (a false warning).
struct Encoding {
    int width, height;
    const char* x264Params;
    int profile = FF_PROFILE_UNKNOWN;
};

// A textured picture with a square that moves from one to the next, so
// that the encoder codes most of them as P frames.
void paint(AVFrame& frame, int index) {
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool square = x / 8 == index % (frame.width / 8) && y / 8 == 1;
            frame.data[0][y * frame.linesize[0] + x] =
                square ? 235 : static_cast<std::uint8_t>(x * 3 + y * 5 + (x * y) % 7);
        }
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < frame.height / 2; ++y)
            for (int x = 0; x < frame.width / 2; ++x)
                frame.data[plane][y * frame.linesize[plane] + x] =
                    static_cast<std::uint8_t>(128 + plane * x - y);
}

Codec openX264(const Encoding& encoding) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) throw std::runtime_error("no libx264");
    Codec context(avcodec_alloc_context3(codec));
    context->width = encoding.width;
    context->height = encoding.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 60};
    context->thread_count = 1;
    context->profile = encoding.profile;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(av_opt_set(context->priv_data, "x264-params", encoding.x264Params, 0), "x264-params");
    check(av_opt_set(context->priv_data, "forced-idr", "1", 0), "forced-idr");
    check(avcodec_open2(context.get(), codec, nullptr), "open libx264");
    return context;
}

void receivePackets(AVCodecContext& encoder, std::vector<Bytes>& units) {
    Packet packet(av_packet_alloc());
    for (;;) {
        const int got = avcodec_receive_packet(&encoder, packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        check(got, "encode");
        units.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
}

// The encoder's stream of the pictures `0..count-1`, those in `keys` forced
// to be key frames.
Stream encode(const Encoding& encoding, int count, const std::vector<int>& keys = {}) {
    Codec encoder = openX264(encoding);
    Stream stream;
    stream.headers.assign(encoder->extradata, encoder->extradata + encoder->extradata_size);
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoding.width;
    frame->height = encoding.height;
    check(av_frame_get_buffer(frame.get(), 0), "frame");
    for (int i = 0; i < count; ++i) {
        check(av_frame_make_writable(frame.get()), "frame");
        paint(*frame, i);
        frame->pts = i;
        const bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
        frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        check(avcodec_send_frame(encoder.get(), frame.get()), "encode");
        receivePackets(*encoder, stream.units);
    }
    check(avcodec_send_frame(encoder.get(), nullptr), "encode");
    receivePackets(*encoder, stream.units);
    return stream;
}

// Every frame the units decode to, its planes one after the other; throws
// at the decoder's first complaint.
std::vector<Bytes> decode(const Bytes& headers, const std::vector<Bytes>& units) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    Codec decoder(avcodec_alloc_context3(codec));
    decoder->thread_count = 1;
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_CAREFUL;
    decoder->extradata =
        static_cast<std::uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(decoder->extradata, headers.data(), headers.size());
    decoder->extradata_size = static_cast<int>(headers.size());
    check(avcodec_open2(decoder.get(), codec, nullptr), "open h264 decoder");
    std::vector<Bytes> frames;
    Frame frame(av_frame_alloc());
    auto receive = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "decode");
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0)
                throw std::runtime_error("frame decoded with errors");
            const auto format = static_cast<AVPixelFormat>(frame->format);
            Bytes planes(static_cast<std::size_t>(
                av_image_get_buffer_size(format, frame->width, frame->height, 1)));
            check(
                av_image_copy_to_buffer(planes.data(), static_cast<int>(planes.size()), frame->data,
                                        frame->linesize, format, frame->width, frame->height, 1),
                "copy");
            frames.push_back(std::move(planes));
            av_frame_unref(frame.get());
        }
    };
    Packet packet(av_packet_alloc());
    for (const Bytes& unit : units) {
        check(av_new_packet(packet.get(), static_cast<int>(unit.size())), "packet");
        std::memcpy(packet->data, unit.data(), unit.size());
        check(avcodec_send_packet(decoder.get(), packet.get()), "decode");
        av_packet_unref(packet.get());
        receive();
    }
    check(avcodec_send_packet(decoder.get(), nullptr), "decode");
    receive();
    return frames;
}

struct Hold {
    int repeats;
    bool key = false;  // forced
};

struct RepeatCase {
    const char* name;
    Encoding encoding;
    std::vector<Hold> pictures;
};

class H264RepeatsDecode : public ::testing::TestWithParam<RepeatCase> {};

// The encoder's units with repeats between them decode to the encoder's
// pictures, each followed by its repeats exactly, without a complaint.
TEST_P(H264RepeatsDecode, RepeatsShowThePictureBeforeAndTheEncodersFramesDecodeAsTheyWould) {
    const RepeatCase& c = GetParam();
    std::vector<int> keys;
    for (std::size_t i = 0; i < c.pictures.size(); ++i)
        if (c.pictures[i].key) keys.push_back(static_cast<int>(i));
    const Stream plain = encode(c.encoding, static_cast<int>(c.pictures.size()), keys);
    ASSERT_EQ(plain.units.size(), c.pictures.size());
    const std::vector<Bytes> pictures = decode(plain.headers, plain.units);
    ASSERT_EQ(pictures.size(), c.pictures.size());

    auto repeats = H264Repeats::of(plain.headers);
    ASSERT_TRUE(repeats.has_value());
    const Bytes& headers = repeats->headers();
    std::vector<Bytes> units;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        units.push_back(repeats->rewritten(plain.units[i]));
        expected.push_back(pictures[i]);
        for (int r = 0; r < c.pictures[i].repeats; ++r) {
            const std::optional<Bytes> repeat = repeats->repeat();
            ASSERT_TRUE(repeat);
            units.push_back(*repeat);
            expected.push_back(pictures[i]);
        }
    }
    const std::vector<Bytes> decoded = decode(headers, units);
    ASSERT_EQ(decoded.size(), expected.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        ASSERT_TRUE(decoded[i] == expected[i]) << "frame " << i;
}

// The repeats need frames in order, each referring to the one before: no
// B frames and one reference frame, but where a case says otherwise.
#define CODEDEMO_X264 "bframes=0:ref=1:"
INSTANTIATE_TEST_SUITE_P(
    Streams, H264RepeatsDecode,
    ::testing::Values(
        RepeatCase{"AfterTheKeyFrameAndAfterPFrames",
                   {64, 48, CODEDEMO_X264 "keyint=60"},
                   {{3}, {0}, {2}, {1}, {0}, {4}}},
        // A short GOP's frame numbers have few bits: a long hold wraps them.
        RepeatCase{"FrameNumbersWrapInLongHolds",
                   {64, 48, CODEDEMO_X264 "keyint=8"},
                   {{1}, {40}, {0}, {70}, {2}}},
        RepeatCase{"AForcedIdrFrameResetsTheNumbers",
                   {64, 48, CODEDEMO_X264 "keyint=60"},
                   {{2}, {3}, {5, true}, {2}, {0}, {1}}},
        RepeatCase{"IdrFramesOfTheEncodersOwnGop",
                   {64, 48, CODEDEMO_X264 "keyint=3"},
                   {{2}, {3}, {5}, {2}, {0}, {1}, {3}}},
        // x264 writes its scaling lists in its picture parameter set, of
        // which the repeats' own knows nothing (their blocks have no residue).
        RepeatCase{"TwoSlicesAFrameWithScalingLists",
                   {96, 64, CODEDEMO_X264 "keyint=60:slices=2:cqm=jvt"},
                   {{2}, {0}, {3}, {1}}},
        RepeatCase{"BaselineProfileCavlc",
                   {64, 48, CODEDEMO_X264 "keyint=60", FF_PROFILE_H264_BASELINE},
                   {{2}, {1}, {3}}},
        // High 4:4:4 Predictive: the profile that codes without loss.
        RepeatCase{"Lossless", {64, 48, CODEDEMO_X264 "keyint=60:qp=0"}, {{2}, {1}, {3}}},
        // The repeats are no reference frames: the encoder's refer past
        // them to its own.
        RepeatCase{"ThreeReferenceFramesWeightedToo",
                   {64, 48, "bframes=0:ref=3:weightp=2:keyint=60"},
                   {{2}, {0}, {3}, {1}, {0}, {2}}},
        RepeatCase{
            "AccessUnitDelimiters", {64, 48, CODEDEMO_X264 "keyint=60:aud=1"}, {{2}, {1}, {3}}}),
    testing::caseName);

struct RefusedCase {
    const char* name;
    const char* x264Params;
};

class H264RepeatsRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(H264RepeatsRefused, StreamsWhoseFramesCannotBeRepeatedSoHaveNone) {
    const Stream stream = encode({64, 48, GetParam().x264Params}, 1);
    EXPECT_FALSE(H264Repeats::of(stream.headers).has_value());
}

INSTANTIATE_TEST_SUITE_P(Streams, H264RepeatsRefused,
                         ::testing::Values(RefusedCase{"ReorderedFrames", "bframes=2:ref=1"},
                                           RefusedCase{"Interlaced",
                                                       "bframes=0:ref=1:interlaced=1"}),
                         testing::caseName);

// A sequence parameter set of the kind x264 never writes, with scaling
// lists of its own (FFmpeg's trace_headers reads it so): High, list 0 the
// default, list 6 of 64 explicit steps, frame numbers of 6 bits, POC type 2,
// one reference frame, 4x3 macroblocks. Then a picture parameter set (id 0,
// of sequence 0) and an IDR slice's header up to its frame number.
const Bytes kScaledHeaders = {
    0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x1e, 0xad, 0x84, 0x41, 0x31, 0x4c, 0x53, 0x14, 0xc5,
    0x31, 0x4c, 0x53, 0x14, 0xc5, 0x31, 0x4c, 0x53, 0x14, 0xc5, 0x31, 0x4c, 0x53, 0x14, 0xc5, 0x31,
    0x4c, 0x53, 0x14, 0xc5, 0x31, 0x4c, 0x53, 0x14, 0xc5, 0x31, 0x4c, 0x53, 0x14, 0xc5, 0x31, 0x4c,
    0x53, 0x14, 0xc5, 0x36, 0x84, 0x79, 0x00, 0x00, 0x00, 0x01, 0x68, 0xee, 0x3c, 0x80};
const Bytes kIdrSliceStart = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x81, 0x80};

TEST(H264Repeats, ScalingListsOfTheSequenceParameterSetAreReadPast) {
    auto repeats = H264Repeats::of(kScaledHeaders);
    ASSERT_TRUE(repeats.has_value());
    repeats->rewritten(kIdrSliceStart);
    // Not a reference; P, picture parameter set 1, frame number 1 in 6 bits,
    // order count 2 in 16, ..., 12 skipped.
    EXPECT_EQ(repeats->repeat(),
              (Bytes{0x00, 0x00, 0x00, 0x01, 0x01, 0x99, 0x02, 0x00, 0x04, 0x50, 0xd8}));
}

// A sequence parameter set (Baseline, frame numbers of 16 bits, 4x3
// macroblocks) and a picture parameter set; then an IDR slice's header and
// a P slice's, whose order count (2, after the IDR frame's 0) written in
// after the frame number's 16 zero bits needs emulation prevention.
TEST(H264Repeats, ASliceIsEscapedAnewWithItsOrderCount) {
    const Bytes headers = {0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x1e, 0x8d, 0x68,
                           0x47, 0x90, 0x00, 0x00, 0x00, 0x01, 0x68, 0xce, 0x3c, 0x80};
    const Bytes idr = {0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x80, 0x00, 0x60};
    const Bytes frame = {0x00, 0x00, 0x00, 0x01, 0x41, 0x9a, 0x00, 0x00, 0x03, 0x02, 0x10};
    auto repeats = H264Repeats::of(headers);
    ASSERT_TRUE(repeats.has_value());
    EXPECT_EQ(repeats->rewritten(idr),
              (Bytes{0x00, 0x00, 0x00, 0x01, 0x65, 0x88, 0x80, 0x00, 0x40, 0x00, 0x20}));
    EXPECT_EQ(repeats->rewritten(frame), (Bytes{0x00, 0x00, 0x00, 0x01, 0x41, 0x9a, 0x00, 0x00,
                                                0x03, 0x00, 0x04, 0x02, 0x10}));
}

// Where the first unit of the type begins (its header byte).
std::size_t placeOf(const Bytes& stream, int type) {
    for (std::size_t i = 0; i + 3 < stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            (stream[i + 3] & 0x1f) == type)
            return i + 3;
    throw std::runtime_error("no such unit");
}

// FFmpeg's own reading of the headers' syntax elements (its trace_headers
// filter), as "name = value" lines.
std::vector<std::string> syntaxOf(const Bytes& headers) {
    static std::vector<std::string>* lines = nullptr;
    std::vector<std::string> read;
    lines = &read;
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    av_log_set_callback([](void*, int level, const char* format, va_list args) {
        if (level > AV_LOG_INFO || lines == nullptr) return;  // its trace is said as information
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        lines->emplace_back(line);
    });
    AVBSFContext* filter = nullptr;
    check(av_bsf_alloc(av_bsf_get_by_name("trace_headers"), &filter), "trace_headers");
    filter->par_in->codec_id = AV_CODEC_ID_H264;
    check(av_bsf_init(filter), "trace_headers");
    Packet packet(av_packet_alloc());
    check(av_new_packet(packet.get(), static_cast<int>(headers.size())), "packet");
    std::memcpy(packet->data, headers.data(), headers.size());
    check(av_bsf_send_packet(filter, packet.get()), "trace_headers");
    while (av_bsf_receive_packet(filter, packet.get()) == 0) av_packet_unref(packet.get());
    av_bsf_free(&filter);
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(level);
    lines = nullptr;
    return read;
}

// The value FFmpeg read of a syntax element, the first time it is read.
std::string valueOf(const std::vector<std::string>& syntax, const std::string& name) {
    for (const std::string& line : syntax)
        if (line.find(" " + name + " ") != std::string::npos)
            return line.substr(line.rfind("= ") + 2,
                               line.find_last_not_of("\n") - line.rfind("= ") - 1);
    return "(not read)";
}

// The stream is of a constant rate, and its sequence parameter set says so,
// the rest of its timing as x264 wrote it.
TEST(H264Repeats, TheSequenceParameterSetSaysTheFrameRateIsFixed) {
    const Stream stream = encode({64, 48, CODEDEMO_X264 "keyint=60"}, 1);
    const auto repeats = H264Repeats::of(stream.headers);
    ASSERT_TRUE(repeats.has_value());
    const auto before = syntaxOf(stream.headers), after = syntaxOf(repeats->headers());
    EXPECT_EQ(valueOf(before, "fixed_frame_rate_flag"), "0");
    EXPECT_EQ(valueOf(after, "fixed_frame_rate_flag"), "1");
    EXPECT_EQ(valueOf(after, "pic_order_cnt_type"), "0");
    for (const char* field : {"num_units_in_tick", "time_scale", "max_dec_frame_buffering",
                              "bitstream_restriction_flag", "level_idc"})
        EXPECT_EQ(valueOf(after, field), valueOf(before, field)) << field;
}

// A picture parameter set whose slices would carry
// delta_pic_order_cnt_bottom once their POC is written in them, which the
// rewritten slices do not: refused, as the sequence parameter set's kinds
// the repeats cannot follow are. The same set without it is followed.
TEST(H264Repeats, APictureParameterSetWithABottomFieldOrderCountIsRefused) {
    const Stream stream = encode({64, 48, CODEDEMO_X264 "keyint=60"}, 1);
    const std::size_t pps = placeOf(stream.headers, 8);
    for (const bool bottom : {false, true}) {
        BitWriter bits;
        bits.ue(0);         // pic_parameter_set_id
        bits.ue(0);         // seq_parameter_set_id
        bits.flag(true);    // entropy_coding_mode_flag
        bits.flag(bottom);  // bottom_field_pic_order_in_frame_present_flag
        bits.ue(0);         // num_slice_groups_minus1
        bits.ue(0);         // num_ref_idx_l0_default_active_minus1
        bits.ue(0);         // num_ref_idx_l1_default_active_minus1
        bits.flag(false);   // weighted_pred_flag
        bits.bits(2, 0);    // weighted_bipred_idc
        bits.se(0);         // pic_init_qp_minus26
        bits.se(0);         // pic_init_qs_minus26
        bits.se(0);         // chroma_qp_index_offset
        bits.flag(true);    // deblocking_filter_control_present_flag
        bits.flag(false);   // constrained_intra_pred_flag
        bits.flag(false);   // redundant_pic_cnt_present_flag
        Bytes headers(stream.headers.begin(),
                      stream.headers.begin() + static_cast<std::ptrdiff_t>(pps) + 1);
        const Bytes rbsp = bits.trailed();
        headers.insert(headers.end(), rbsp.begin(), rbsp.end());
        EXPECT_EQ(H264Repeats::of(headers).has_value(), !bottom) << bottom;
    }
}

TEST(H264Repeats, TruncatedHeadersHaveNoRepeatsAndATruncatedUnitPassesAsItIs) {
    const Stream stream = encode({64, 48, CODEDEMO_X264 "keyint=60"}, 2);
    const std::size_t pps = placeOf(stream.headers, 8);
    // Every cut before the picture parameter set's ids; the sequence
    // parameter set cut short before the whole picture parameter set.
    for (std::size_t n = 0; n <= pps + 1; ++n)
        EXPECT_FALSE(H264Repeats::of(std::span(stream.headers).first(n)).has_value()) << n;
    Bytes shortSequence(stream.headers.begin(), stream.headers.begin() + 8);
    shortSequence.insert(shortSequence.end(),
                         stream.headers.begin() + static_cast<std::ptrdiff_t>(pps) - 3,
                         stream.headers.end());
    EXPECT_FALSE(H264Repeats::of(shortSequence).has_value());
    for (std::size_t n = pps + 2; n < stream.headers.size(); ++n)
        H264Repeats::of(std::span(stream.headers).first(n));  // reads no further

    auto repeats = H264Repeats::of(stream.headers);
    ASSERT_TRUE(repeats.has_value());
    EXPECT_FALSE(repeats->repeat()) << "no picture yet";
    repeats->rewritten(stream.units[0]);
    repeats->repeat();
    const Bytes& unit = stream.units[1];
    const std::size_t slice = placeOf(unit, 1);
    for (std::size_t n = 0; n < unit.size(); ++n) {
        H264Repeats cut = *repeats;
        const Bytes out = cut.rewritten(std::span(unit).first(n));
        // The slice's header byte and one more: its frame number is cut.
        if (n == slice + 1 || n == slice + 2) {
            EXPECT_EQ(out, Bytes(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_FALSE(cut.repeat()) << "its slice unread, a repeat would be wrong";
        }
    }
}

}  // namespace
#undef CODEDEMO_X264

}  // namespace codedemo
