#include "video/streams/h264_repeat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <utility>

#include "video/streams/bits.h"

namespace codedemo {

namespace {

enum NalType : std::uint8_t {
    kSlice = 1,
    kIdrSlice = 5,
    kSequenceParameterSet = 7,
    kPictureParameterSet = 8,
    kAccessUnitDelimiter = 9,
};

constexpr std::array<std::uint8_t, 4> kStartCode = {0, 0, 0, 1};
constexpr std::uint8_t kPSliceType = 5;  // every slice of the picture is P
// The pictures' order counts as written in the slices: two bytes, so that
// the slices' data keeps its alignment.
constexpr int kPictureCountBits = 16;

NalType typeOf(std::uint8_t header) {
    return static_cast<NalType>(header & 0x1f);
}
std::uint8_t headerOf(int refIdc, NalType type) {
    return static_cast<std::uint8_t>(refIdc << 5 | type);
}

// A NAL unit's place in an Annex B stream: from its header byte to its end,
// the zeros before the next start code excluded (they are the stream's).
struct Place {
    std::size_t begin, end;
};

std::vector<Place> placesIn(std::span<const std::uint8_t> stream) {
    std::vector<Place> places;
    auto close = [&](std::size_t end) {
        if (places.empty()) return;
        Place& last = places.back();
        while (end > last.begin && stream[end - 1] == 0) --end;
        last.end = end;
        if (last.end == last.begin) places.pop_back();
    };
    for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        close(i);
        places.push_back({i + 3, stream.size()});
        i += 2;
    }
    close(stream.size());
    return places;
}

// The payload without its emulation prevention bytes.
Bytes unescaped(std::span<const std::uint8_t> payload) {
    Bytes rbsp;
    rbsp.reserve(payload.size());
    int zeros = 0;
    for (const std::uint8_t b : payload) {
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        rbsp.push_back(b);
    }
    return rbsp;
}

void appendEscaped(std::span<const std::uint8_t> rbsp, Bytes& out) {
    int zeros = 0;
    for (const std::uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    // A unit may not end in a zero, which would read as the stream's
    // (an RBSP ends so only in CABAC's zero words, which come in pairs).
    if (zeros >= 2) out.push_back(3);
}

Bytes nalUnit(std::uint8_t header, std::span<const std::uint8_t> rbsp) {
    Bytes out(kStartCode.begin(), kStartCode.end());
    out.push_back(header);
    appendEscaped(rbsp, out);
    return out;
}

// What of a sequence parameter set decides whether its frames can be
// repeated, and how.
struct SequenceParameters {
    std::uint32_t id = 0;
    bool separateColourPlanes = false;
    int log2MaxFrameNum = 0;
    std::uint32_t picOrderCntType = 0;
    std::size_t picOrderCntTypeBegin = 0, picOrderCntTypeEnd = 0;  // in bits
    std::uint32_t maxNumRefFrames = 0;
    bool gapsInFrameNumAllowed = false;
    std::uint32_t widthInMbs = 0;
    std::uint32_t heightInMapUnits = 0;
    bool frameMbsOnly = false;
};

bool hasChromaFormat(std::uint32_t profileIdc) {
    constexpr std::array<std::uint32_t, 13> kProfiles = {100, 110, 122, 244, 44,  83, 86,
                                                         118, 128, 138, 139, 134, 135};
    return std::find(kProfiles.begin(), kProfiles.end(), profileIdc) != kProfiles.end();
}

void skipScalingList(BitReader& bits, int size) {
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < size && bits.ok(); ++j) {
        if (nextScale != 0) {
            const std::int64_t delta = bits.se();
            if (delta < -128 || delta > 127) return bits.fail();
            nextScale = static_cast<int>((lastScale + delta + 256) % 256);
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
}

std::optional<SequenceParameters> sequenceParametersOf(std::span<const std::uint8_t> rbsp) {
    BitReader bits(rbsp);
    SequenceParameters sps;
    const std::uint32_t profileIdc = bits.bits(8);
    bits.bits(16);  // constraint flags, level
    sps.id = bits.ue();
    if (hasChromaFormat(profileIdc)) {
        const std::uint32_t chromaFormatIdc = bits.ue();
        if (chromaFormatIdc > 3) return std::nullopt;
        if (chromaFormatIdc == 3) sps.separateColourPlanes = bits.flag();
        if (bits.ue() > 6 || bits.ue() > 6) return std::nullopt;  // bit depths
        bits.flag();                                              // transform bypass
        if (bits.flag()) {
            const int lists = chromaFormatIdc == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i)
                if (bits.flag()) skipScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    const std::uint32_t log2MaxFrameNumMinus4 = bits.ue();
    if (log2MaxFrameNumMinus4 > 12) return std::nullopt;
    sps.log2MaxFrameNum = static_cast<int>(log2MaxFrameNumMinus4) + 4;
    sps.picOrderCntTypeBegin = bits.position();
    sps.picOrderCntType = bits.ue();
    sps.picOrderCntTypeEnd = bits.position();
    if (sps.picOrderCntType == 0) {
        bits.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (sps.picOrderCntType == 1) {
        bits.flag();
        bits.se();
        bits.se();
        const std::uint32_t cycle = bits.ue();
        if (cycle > 255) return std::nullopt;
        for (std::uint32_t i = 0; i < cycle; ++i) bits.se();
    }
    sps.maxNumRefFrames = bits.ue();
    sps.gapsInFrameNumAllowed = bits.flag();
    sps.widthInMbs = bits.ue() + 1;
    sps.heightInMapUnits = bits.ue() + 1;
    sps.frameMbsOnly = bits.flag();
    if (!bits.ok()) return std::nullopt;
    return sps;
}

bool repeatable(const SequenceParameters& sps) {
    constexpr std::uint32_t kMaxSideInMbs = 1 << 12;  // 65536 pixels
    return sps.picOrderCntType == 2 && sps.frameMbsOnly && sps.maxNumRefFrames >= 1 &&
           !sps.separateColourPlanes && sps.widthInMbs <= kMaxSideInMbs &&
           sps.heightInMapUnits <= kMaxSideInMbs;
}

// The sequence parameter set with each picture's order count written in
// its slices (type 0), in place of one counted from the frame numbers
// (type 2), which allows no two frames in a row that are not references.
Bytes countedInSlices(std::span<const std::uint8_t> rbsp, const SequenceParameters& sps) {
    std::size_t stop = rbsp.size() * 8;
    while (stop > 0 && (rbsp[(stop - 1) / 8] >> (7 - (stop - 1) % 8) & 1) == 0) --stop;
    BitWriter bits;
    bits.copy(rbsp, 0, sps.picOrderCntTypeBegin);
    bits.ue(0);
    bits.ue(kPictureCountBits - 4);  // log2_max_pic_order_cnt_lsb_minus4
    bits.copy(rbsp, sps.picOrderCntTypeEnd, stop > 0 ? stop - 1 : 0);
    return bits.trailed();
}

// The first fields of a slice header, up to where its picture's order
// count goes.
struct SliceStart {
    std::uint32_t ppsId;
    std::uint32_t frameNum;
    std::size_t countPosition;  // in bits, within the RBSP
};

std::optional<SliceStart> sliceStartOf(std::span<const std::uint8_t> rbsp, int frameNumBits,
                                       bool idr) {
    BitReader bits(rbsp);
    bits.ue();  // first_mb_in_slice
    bits.ue();  // slice_type
    const std::uint32_t ppsId = bits.ue();
    const std::uint32_t frameNum = bits.bits(frameNumBits);
    if (idr) bits.ue();  // idr_pic_id
    if (!bits.ok()) return std::nullopt;
    return SliceStart{ppsId, frameNum, bits.position()};
}

}  // namespace

std::optional<H264Repeats> H264Repeats::of(std::span<const std::uint8_t> headers) {
    std::map<std::uint32_t, SequenceParameters> sequences;
    std::bitset<256> ppsIds;
    std::optional<std::uint32_t> spsId;
    Bytes rewritten;
    for (const Place& place : placesIn(headers)) {
        const auto nal = headers.subspan(place.begin, place.end - place.begin);
        const Bytes rbsp = unescaped(nal.subspan(1));
        if (typeOf(nal[0]) == kSequenceParameterSet) {
            const auto sps = sequenceParametersOf(rbsp);
            if (!sps || sps->id > 31 || !repeatable(*sps)) return std::nullopt;
            sequences[sps->id] = *sps;
            const Bytes unit = nalUnit(nal[0], countedInSlices(rbsp, *sps));
            rewritten.insert(rewritten.end(), unit.begin(), unit.end());
            continue;
        }
        if (typeOf(nal[0]) == kPictureParameterSet) {
            BitReader bits(rbsp);
            const std::uint32_t ppsId = bits.ue();
            const std::uint32_t refersTo = bits.ue();
            if (!bits.ok() || ppsId > 255 || (spsId && *spsId != refersTo)) return std::nullopt;
            ppsIds.set(ppsId);
            spsId = refersTo;
        }
        rewritten.insert(rewritten.end(), kStartCode.begin(), kStartCode.end());
        rewritten.insert(rewritten.end(), nal.begin(), nal.end());
    }
    if (!spsId || !sequences.contains(*spsId) || ppsIds.all()) return std::nullopt;
    const SequenceParameters& sps = sequences.at(*spsId);
    std::uint32_t ours = 0;
    while (ppsIds.test(ours)) ++ours;
    H264Repeats repeats(
        Stream{sps.log2MaxFrameNum, sps.widthInMbs * sps.heightInMapUnits, *spsId, ours, ppsIds});
    const Bytes set = repeats.parameterSet();
    rewritten.insert(rewritten.end(), set.begin(), set.end());
    repeats.headers_ = std::move(rewritten);
    return repeats;
}

Bytes H264Repeats::parameterSet() const {
    BitWriter bits;
    bits.ue(stream_.ppsId);
    bits.ue(stream_.spsId);
    bits.flag(false);  // CAVLC, so that the slice data is one skip run
    bits.flag(false);  // bottom_field_pic_order_in_frame_present_flag
    bits.ue(0);        // num_slice_groups_minus1
    bits.ue(0);        // num_ref_idx_l0_default_active_minus1
    bits.ue(0);        // num_ref_idx_l1_default_active_minus1
    bits.flag(false);  // weighted_pred_flag
    bits.bits(2, 0);   // weighted_bipred_idc
    bits.se(0);        // pic_init_qp_minus26
    bits.se(0);        // pic_init_qs_minus26
    bits.se(0);        // chroma_qp_index_offset
    bits.flag(true);   // deblocking_filter_control_present_flag
    bits.flag(false);  // constrained_intra_pred_flag
    bits.flag(false);  // redundant_pic_cnt_present_flag
    return nalUnit(headerOf(3, kPictureParameterSet), bits.trailed());
}

std::uint32_t H264Repeats::nextCount() {
    const std::uint32_t count = 2 * pictures_ % (std::uint32_t{1} << kPictureCountBits);
    ++pictures_;
    return count;
}

std::optional<Bytes> H264Repeats::repeat() {
    if (!following_) return std::nullopt;
    // Not a reference frame: the encoder's frames refer to its own as they
    // would without the repeats between them.
    BitWriter bits;
    bits.ue(0);  // first_mb_in_slice
    bits.ue(kPSliceType);
    bits.ue(stream_.ppsId);
    bits.bits(stream_.log2MaxFrameNum, (lastRefFrameNum_ + 1) % maxFrameNum());
    bits.bits(kPictureCountBits, nextCount());
    bits.flag(false);               // num_ref_idx_active_override_flag
    bits.flag(false);               // ref_pic_list_modification_flag_l0
    bits.se(0);                     // slice_qp_delta
    bits.ue(1);                     // disable_deblocking_filter_idc: the copy is exact as it is
    bits.ue(stream_.picSizeInMbs);  // mb_skip_run
    Bytes unit;
    if (delimited_) {
        constexpr std::array<std::uint8_t, 1> kIAndPSlices = {0x30};  // primary_pic_type 1
        unit = nalUnit(headerOf(0, kAccessUnitDelimiter), kIAndPSlices);
    }
    const Bytes slice = nalUnit(headerOf(0, kSlice), bits.trailed());
    unit.insert(unit.end(), slice.begin(), slice.end());
    return unit;
}

Bytes H264Repeats::rewritten(std::span<const std::uint8_t> unit) {
    const std::vector<Place> places = placesIn(unit);
    if (!places.empty()) delimited_ = typeOf(unit[places.front().begin]) == kAccessUnitDelimiter;
    const bool idr = std::any_of(places.begin(), places.end(), [&](const Place& place) {
        return typeOf(unit[place.begin]) == kIdrSlice;
    });
    if (idr) pictures_ = 0;
    const std::uint32_t count = nextCount();
    Bytes out;
    out.reserve(unit.size() + 8);
    std::size_t copied = 0;
    bool unreadable = false;
    for (const Place& place : places) {
        out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(copied),
                   unit.begin() + static_cast<std::ptrdiff_t>(place.begin));
        const auto nal = unit.subspan(place.begin, place.end - place.begin);
        const bool slice = typeOf(nal[0]) == kSlice || typeOf(nal[0]) == kIdrSlice;
        const std::optional<Bytes> counted = slice ? countedSlice(nal, count) : std::nullopt;
        unreadable = unreadable || (slice && !counted);
        const std::span<const std::uint8_t> written = counted ? *counted : nal;
        out.insert(out.end(), written.begin(), written.end());
        copied = place.end;
    }
    out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(copied), unit.end());
    // Where a slice is unread, the stream is broken, and no repeat follows it
    // until the next IDR frame.
    if (unreadable) following_ = false;
    return out;
}

std::optional<Bytes> H264Repeats::countedSlice(std::span<const std::uint8_t> nal,
                                               std::uint32_t count) {
    const Bytes rbsp = unescaped(nal.subspan(1));
    const bool idr = typeOf(nal[0]) == kIdrSlice;
    const auto start = sliceStartOf(rbsp, stream_.log2MaxFrameNum, idr);
    if (!start || start->ppsId > 255 || !stream_.encoderPpsIds.test(start->ppsId))
        return std::nullopt;
    if (idr) following_ = true;
    const bool reference = (nal[0] >> 5 & 3) != 0;
    if (reference) lastRefFrameNum_ = start->frameNum;
    BitWriter bits;
    bits.copy(rbsp, 0, start->countPosition);
    bits.bits(kPictureCountBits, count);
    bits.copy(rbsp, start->countPosition, rbsp.size() * 8);
    Bytes counted(1, nal[0]);
    appendEscaped(bits.whole(), counted);
    return counted;
}

}  // namespace codedemo
