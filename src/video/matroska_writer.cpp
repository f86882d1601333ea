#include "video/matroska_writer.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "video/frame_encoder.h"

namespace codedemo::video {

namespace {

// Element IDs with their marker bits: EBML's (RFC 8794, section 11.2) and
// Matroska's (RFC 9559, section 5.1).
enum ElementId : std::uint32_t {
    kEbml = 0x1A45DFA3,
    kEbmlVersion = 0x4286,
    kEbmlReadVersion = 0x42F7,
    kEbmlMaxIdLength = 0x42F2,
    kEbmlMaxSizeLength = 0x42F3,
    kDocType = 0x4282,
    kDocTypeVersion = 0x4287,
    kDocTypeReadVersion = 0x4285,
    kSegment = 0x18538067,
    kSeekHead = 0x114D9B74,
    kSeek = 0x4DBB,
    kSeekId = 0x53AB,
    kSeekPosition = 0x53AC,
    kInfo = 0x1549A966,
    kTimestampScale = 0x2AD7B1,
    kMuxingApp = 0x4D80,
    kWritingApp = 0x5741,
    kDuration = 0x4489,
    kTracks = 0x1654AE6B,
    kTrackEntry = 0xAE,
    kTrackNumber = 0xD7,
    kTrackUid = 0x73C5,
    kTrackType = 0x83,
    kFlagLacing = 0x9C,
    kLanguage = 0x22B59C,
    kDefaultDuration = 0x23E383,
    kCodecId = 0x86,
    kCodecPrivate = 0x63A2,
    kVideo = 0xE0,
    kPixelWidth = 0xB0,
    kPixelHeight = 0xBA,
    kDisplayWidth = 0x54B0,
    kDisplayHeight = 0x54BA,
    kDisplayUnit = 0x54B2,
    kColour = 0x55B0,
    kMatrixCoefficients = 0x55B1,
    kRange = 0x55B9,
    kTransferCharacteristics = 0x55BA,
    kPrimaries = 0x55BB,
    kCluster = 0x1F43B675,
    kTimestamp = 0xE7,
    kBlockGroup = 0xA0,
    kBlock = 0xA1,
    kBlockDuration = 0x9B,
    kCues = 0x1C53BB6B,
    kCuePoint = 0xBB,
    kCueTime = 0xB3,
    kCueTrackPositions = 0xB7,
    kCueTrack = 0xF7,
    kCueClusterPosition = 0xF1,
    kCueRelativePosition = 0xF0,
};

// Timestamps in milliseconds (TimestampScale, RFC 9559 section 11.1).
constexpr std::int64_t kNanosecondsPerTimestamp = 1000000;
// The one track's number.
constexpr std::uint64_t kTheTrack = 1;
constexpr std::uint64_t kVideoTrack = 1;   // TrackType
constexpr std::uint64_t kAspectRatio = 3;  // DisplayUnit
// An element's size on eight bytes, to be filled in when known.
constexpr int kFixedSizeBytes = 8;
// A new Cluster after this long or this much, as FFmpeg's muxer does.
constexpr std::int64_t kClusterMilliseconds = 5000;
constexpr std::int64_t kClusterBytes = 5 << 20;

// Elements built in memory, then written whole.
struct Ebml {
    std::vector<std::uint8_t> bytes;

    void raw(std::uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> 8 * i));
    }
    void id(std::uint32_t id) { raw(id, id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1); }
    // A variable-size integer of the fewest bytes (RFC 8794, section 4),
    // all ones being reserved.
    void size(std::uint64_t size) {
        int n = 1;
        while (n < 8 && size >= (std::uint64_t{1} << 7 * n) - 1) ++n;
        raw(size | std::uint64_t{1} << 7 * n, n);
    }
    void unsignedInteger(std::uint32_t element, std::uint64_t value) {
        int n = 1;
        while (n < 8 && (value >> 8 * n) != 0) ++n;
        id(element);
        size(static_cast<std::uint64_t>(n));
        raw(value, n);
    }
    // An eight-byte value to be filled in: where it is.
    std::size_t placeholder(std::uint32_t element) {
        id(element);
        size(8);
        const std::size_t at = bytes.size();
        raw(0, 8);
        return at;
    }
    void string(std::uint32_t element, std::string_view text) {
        binary(element, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void binary(std::uint32_t element, const std::uint8_t* data, std::size_t n) {
        id(element);
        size(n);
        bytes.insert(bytes.end(), data, data + n);
    }
    void master(std::uint32_t element, const Ebml& inside) {
        id(element);
        size(inside.bytes.size());
        bytes.insert(bytes.end(), inside.bytes.begin(), inside.bytes.end());
    }
};

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void writeAll(AVIOContext& io, const Ebml& ebml) {
    avio_write(&io, ebml.bytes.data(), static_cast<int>(ebml.bytes.size()));
}

// The head of an element whose size is filled in later.
void writeOpenElement(AVIOContext& io, std::uint32_t element) {
    Ebml head;
    head.id(element);
    head.raw(0x01, 1);  // an eight-byte size, all of its value bits to come
    head.raw(0, kFixedSizeBytes - 1);
    writeAll(io, head);
}

// Writes an eight-byte value at `at`, then goes on where it was.
void fillIn(AVIOContext& io, std::int64_t at, std::uint64_t value, int bytes) {
    const std::int64_t here = avio_tell(&io);
    avio_seek(&io, at, SEEK_SET);
    Ebml ebml;
    ebml.raw(value, bytes);
    writeAll(io, ebml);
    avio_seek(&io, here, SEEK_SET);
}

void fillInSize(AVIOContext& io, std::int64_t element, std::int64_t idBytes, std::int64_t end) {
    const std::int64_t data = element + idBytes + kFixedSizeBytes;
    fillIn(io, element + idBytes, std::uint64_t{1} << 56 | static_cast<std::uint64_t>(end - data),
           kFixedSizeBytes);
}

// Where Info, Tracks and the Cues are in the Segment, each position on
// eight bytes, so that the SeekHead's size is known before the positions
// are: the Cues' comes last, filled in once they are written.
Ebml seekHead(std::int64_t info, std::int64_t tracks) {
    Ebml head;
    for (const auto& [element, position] :
         {std::pair{kInfo, info}, std::pair{kTracks, tracks}, std::pair{kCues, std::int64_t{0}}}) {
        Ebml seek, id;
        id.id(element);
        seek.binary(kSeekId, id.bytes.data(), id.bytes.size());
        const std::size_t at = seek.placeholder(kSeekPosition);
        seek.bytes.resize(at);
        seek.raw(static_cast<std::uint64_t>(position), 8);
        head.master(kSeek, seek);
    }
    Ebml whole;
    whole.master(kSeekHead, head);
    return whole;
}

}  // namespace

MatroskaWriter::MatroskaWriter(AVIOContext& io, const MatroskaTrack& track)
    : io_(io), rate_(track.rate) {
    // RFC 9559, section 4: Matroska of version 4, readable by version 2.
    Ebml header, fields;
    fields.unsignedInteger(kEbmlVersion, 1);
    fields.unsignedInteger(kEbmlReadVersion, 1);
    fields.unsignedInteger(kEbmlMaxIdLength, 4);
    fields.unsignedInteger(kEbmlMaxSizeLength, 8);
    fields.string(kDocType, "matroska");
    fields.unsignedInteger(kDocTypeVersion, 4);
    fields.unsignedInteger(kDocTypeReadVersion, 2);
    header.master(kEbml, fields);
    writeAll(io_, header);
    const std::int64_t segment = avio_tell(&io_);
    writeOpenElement(io_, kSegment);
    segmentData_ = segment + 4 + kFixedSizeBytes;

    // No version or date: the same run gives the same bytes.
    Ebml info, infoFields;
    infoFields.unsignedInteger(kTimestampScale, kNanosecondsPerTimestamp);
    infoFields.string(kMuxingApp, "codedemo");
    infoFields.string(kWritingApp, "codedemo");
    std::size_t durationAt = infoFields.placeholder(kDuration);
    info.master(kInfo, infoFields);
    durationAt += info.bytes.size() - infoFields.bytes.size();

    // MediaConch wants the Video element before CodecPrivate.
    Ebml video, colour;
    video.unsignedInteger(kPixelWidth, static_cast<std::uint64_t>(track.width));
    video.unsignedInteger(kPixelHeight, static_cast<std::uint64_t>(track.height));
    if (av_cmp_q(track.sampleAspect, AVRational{1, 1}) != 0) {
        AVRational shape{};
        av_reduce(&shape.num, &shape.den, std::int64_t{track.width} * track.sampleAspect.num,
                  std::int64_t{track.height} * track.sampleAspect.den, 1 << 30);
        video.unsignedInteger(kDisplayWidth, static_cast<std::uint64_t>(shape.num));
        video.unsignedInteger(kDisplayHeight, static_cast<std::uint64_t>(shape.den));
        video.unsignedInteger(kDisplayUnit, kAspectRatio);
    }
    // FFmpeg's colour values are the code points of ITU-T H.273, which
    // Matroska uses (RFC 9559, section 5.1.4.1.28.17 on); its ranges are
    // Matroska's too (1 broadcast, 2 full).
    colour.unsignedInteger(kMatrixCoefficients, static_cast<std::uint64_t>(track.matrix));
    colour.unsignedInteger(kRange, static_cast<std::uint64_t>(track.range));
    colour.unsignedInteger(kTransferCharacteristics, static_cast<std::uint64_t>(track.transfer));
    colour.unsignedInteger(kPrimaries, static_cast<std::uint64_t>(track.primaries));
    video.master(kColour, colour);
    Ebml tracks, entries, entry;
    entry.unsignedInteger(kTrackNumber, kTheTrack);
    entry.unsignedInteger(kTrackUid, 1);
    entry.unsignedInteger(kTrackType, kVideoTrack);
    entry.unsignedInteger(kFlagLacing, 0);
    entry.string(kLanguage, "und");
    // A frame's length unless its block says otherwise: one tick.
    entry.unsignedInteger(kDefaultDuration,
                          static_cast<std::uint64_t>((1000000000 + rate_ / 2) / rate_));
    entry.string(kCodecId, "V_FFV1");
    entry.master(kVideo, video);
    entry.binary(kCodecPrivate, track.codecPrivate.data(), track.codecPrivate.size());
    entries.master(kTrackEntry, entry);
    tracks.master(kTracks, entries);

    const std::size_t headBytes = seekHead(0, 0).bytes.size();
    const Ebml head = seekHead(static_cast<std::int64_t>(headBytes),
                               static_cast<std::int64_t>(headBytes + info.bytes.size()));
    // The Cues' position: the SeekHead's last eight bytes.
    cuesPosition_ = segmentData_ + static_cast<std::int64_t>(headBytes) - 8;
    durationAt_ = segmentData_ + static_cast<std::int64_t>(head.bytes.size() + durationAt);
    writeAll(io_, head);
    writeAll(io_, info);
    writeAll(io_, tracks);
    check();
}

// Halves to even.
std::int64_t MatroskaWriter::millisecondsAt(std::int64_t tick) const {
    const std::int64_t scaled = tick * 1000;
    std::int64_t ms = scaled / rate_;
    const std::int64_t twice = 2 * (scaled % rate_);
    if (twice > rate_ || (twice == rate_ && ms % 2 != 0)) ++ms;
    return ms;
}

void MatroskaWriter::write(const std::uint8_t* data, int size, std::int64_t tick,
                           std::int64_t ticks) {
    const std::int64_t start = millisecondsAt(tick);
    end_ = millisecondsAt(tick + ticks);
    if (cluster_ < 0 || start - clusterTime_ >= kClusterMilliseconds ||
        avio_tell(&io_) - cluster_ >= kClusterBytes) {
        closeCluster();
        cluster_ = avio_tell(&io_);
        writeOpenElement(io_, kCluster);
        Ebml timestamp;
        timestamp.unsignedInteger(kTimestamp, static_cast<std::uint64_t>(start));
        writeAll(io_, timestamp);
        clusterTime_ = start;
    }
    const std::int64_t group = avio_tell(&io_);
    cues_.push_back({start, cluster_ - segmentData_, group - (cluster_ + 4 + kFixedSizeBytes)});
    // A Block (RFC 9559, section 10.1): the track, the time from the
    // Cluster's on two bytes, no flags (no lacing), the frame.
    Ebml block, duration, wrapped;
    block.size(kTheTrack);
    block.raw(static_cast<std::uint64_t>(start - clusterTime_), 2);
    block.raw(0, 1);
    duration.unsignedInteger(kBlockDuration, static_cast<std::uint64_t>(end_ - start));
    Ebml blockHead;
    blockHead.id(kBlock);
    blockHead.size(block.bytes.size() + static_cast<std::size_t>(size));
    wrapped.id(kBlockGroup);
    wrapped.size(blockHead.bytes.size() + block.bytes.size() + static_cast<std::size_t>(size) +
                 duration.bytes.size());
    writeAll(io_, wrapped);
    writeAll(io_, blockHead);
    writeAll(io_, block);
    avio_write(&io_, data, size);
    writeAll(io_, duration);
    check();
}

void MatroskaWriter::closeCluster() {
    if (cluster_ < 0) return;
    fillInSize(io_, cluster_, 4, avio_tell(&io_));
    cluster_ = -1;
}

void MatroskaWriter::finish() {
    closeCluster();
    const std::int64_t cues = avio_tell(&io_);
    Ebml points;
    for (const Cue& cue : cues_) {
        Ebml point, positions;
        positions.unsignedInteger(kCueTrack, kTheTrack);
        positions.unsignedInteger(kCueClusterPosition, static_cast<std::uint64_t>(cue.cluster));
        positions.unsignedInteger(kCueRelativePosition, static_cast<std::uint64_t>(cue.inCluster));
        point.unsignedInteger(kCueTime, static_cast<std::uint64_t>(cue.time));
        point.master(kCueTrackPositions, positions);
        points.master(kCuePoint, point);
    }
    Ebml all;
    all.master(kCues, points);
    writeAll(io_, all);
    const std::int64_t end = avio_tell(&io_);
    fillInSize(io_, segmentData_ - 4 - kFixedSizeBytes, 4, end);
    fillIn(io_, cuesPosition_, static_cast<std::uint64_t>(cues - segmentData_), 8);
    fillIn(io_, durationAt_, bitsOf(static_cast<double>(end_)), 8);
    avio_flush(&io_);
    check();
}

void MatroskaWriter::check() const {
    video::check(io_.error);
}

}  // namespace codedemo::video
