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
// The pictures' POC as written in the slices (pic_order_cnt_lsb): two bytes, so that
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
// repeated, and how; the positions in bits within its RBSP of what the
// stream's own sequence parameter set writes anew.
struct SequenceParameters {
    std::uint32_t seq_parameter_set_id = 0;
    bool separate_colour_plane_flag = false;
    std::uint32_t log2_max_frame_num_minus4 = 0;
    std::uint32_t pic_order_cnt_type = 0;
    std::size_t picOrderCntBegin = 0, picOrderCntEnd = 0;
    std::uint32_t max_num_ref_frames = 0;
    std::uint32_t pic_width_in_mbs_minus1 = 0;
    std::uint32_t pic_height_in_map_units_minus1 = 0;
    bool frame_mbs_only_flag = false;
    std::optional<std::size_t> fixedFrameRateFlag;  // where timing_info_present_flag is set
};

constexpr std::uint32_t kMaxSideInMbs = 1 << 12;  // 65536 pixels
constexpr std::uint32_t kMaxDpbFrames = 16;
constexpr std::uint8_t kExtendedSar = 255;  // aspect_ratio_idc (Table E-1)

bool hasChromaFormat(std::uint32_t profile_idc) {
    constexpr std::array<std::uint32_t, 13> kProfiles = {100, 110, 122, 244, 44,  83, 86,
                                                         118, 128, 138, 139, 134, 135};
    return std::find(kProfiles.begin(), kProfiles.end(), profile_idc) != kProfiles.end();
}

// scaling_list() (7.3.2.1.1.1), of which nothing is kept.
void skipScalingList(BitReader& bits, int sizeOfScalingList) {
    int lastScale = 8, nextScale = 8;
    for (int j = 0; j < sizeOfScalingList && bits.ok(); ++j) {
        if (nextScale != 0) {
            const std::int32_t delta_scale = bits.se(-128, 127);
            nextScale = (lastScale + delta_scale + 256) % 256;
        }
        lastScale = nextScale == 0 ? lastScale : nextScale;
    }
}

// vui_parameters() (E.1.1) as far as fixed_frame_rate_flag; its place in
// bits, where timing_info_present_flag is set.
std::optional<std::size_t> fixedFrameRateFlagOf(BitReader& bits) {
    const bool aspect_ratio_info_present_flag = bits.flag();
    if (aspect_ratio_info_present_flag) {
        const std::uint32_t aspect_ratio_idc = bits.u(8);
        if (aspect_ratio_idc == kExtendedSar) {
            bits.u(16);  // sar_width
            bits.u(16);  // sar_height
        }
    }
    const bool overscan_info_present_flag = bits.flag();
    if (overscan_info_present_flag) bits.flag();  // overscan_appropriate_flag
    const bool video_signal_type_present_flag = bits.flag();
    if (video_signal_type_present_flag) {
        bits.u(3);    // video_format
        bits.flag();  // video_full_range_flag
        const bool colour_description_present_flag = bits.flag();
        if (colour_description_present_flag) {
            bits.u(8);  // colour_primaries
            bits.u(8);  // transfer_characteristics
            bits.u(8);  // matrix_coefficients
        }
    }
    const bool chroma_loc_info_present_flag = bits.flag();
    if (chroma_loc_info_present_flag) {
        bits.ue(5);  // chroma_sample_loc_type_top_field
        bits.ue(5);  // chroma_sample_loc_type_bottom_field
    }
    const bool timing_info_present_flag = bits.flag();
    if (!timing_info_present_flag) return std::nullopt;
    bits.u(32);  // num_units_in_tick
    bits.u(32);  // time_scale
    return bits.position();
}

// seq_parameter_set_data() (7.3.2.1.1) as far as the VUI's timing; none
// where it cannot be read or a field is out of its range.
std::optional<SequenceParameters> sequenceParametersOf(std::span<const std::uint8_t> rbsp) {
    BitReader bits(rbsp);
    SequenceParameters sps;
    const std::uint32_t profile_idc = bits.u(8);
    bits.u(6);  // constraint_set0_flag to constraint_set5_flag
    bits.u(2);  // reserved_zero_2bits
    bits.u(8);  // level_idc
    sps.seq_parameter_set_id = bits.ue(31);
    if (hasChromaFormat(profile_idc)) {
        const std::uint32_t chroma_format_idc = bits.ue(3);
        if (chroma_format_idc == 3) sps.separate_colour_plane_flag = bits.flag();
        bits.ue(6);   // bit_depth_luma_minus8
        bits.ue(6);   // bit_depth_chroma_minus8
        bits.flag();  // qpprime_y_zero_transform_bypass_flag
        const bool seq_scaling_matrix_present_flag = bits.flag();
        if (seq_scaling_matrix_present_flag) {
            const int lists = chroma_format_idc != 3 ? 8 : 12;
            for (int i = 0; i < lists; ++i) {
                const bool seq_scaling_list_present_flag = bits.flag();
                if (seq_scaling_list_present_flag) skipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
    }
    sps.log2_max_frame_num_minus4 = bits.ue(12);
    sps.picOrderCntBegin = bits.position();
    sps.pic_order_cnt_type = bits.ue(2);
    if (sps.pic_order_cnt_type == 0) {
        bits.ue(12);  // log2_max_pic_order_cnt_lsb_minus4
    } else if (sps.pic_order_cnt_type == 1) {
        constexpr std::int32_t kOffsetMax = 0x7fffffff;
        bits.flag();                       // delta_pic_order_always_zero_flag
        bits.se(-kOffsetMax, kOffsetMax);  // offset_for_non_ref_pic
        bits.se(-kOffsetMax, kOffsetMax);  // offset_for_top_to_bottom_field
        const std::uint32_t num_ref_frames_in_pic_order_cnt_cycle = bits.ue(255);
        for (std::uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle; ++i)
            bits.se(-kOffsetMax, kOffsetMax);  // offset_for_ref_frame
    }
    sps.picOrderCntEnd = bits.position();
    sps.max_num_ref_frames = bits.ue(kMaxDpbFrames);
    bits.flag();  // gaps_in_frame_num_value_allowed_flag
    sps.pic_width_in_mbs_minus1 = bits.ue(kMaxSideInMbs - 1);
    sps.pic_height_in_map_units_minus1 = bits.ue(kMaxSideInMbs - 1);
    sps.frame_mbs_only_flag = bits.flag();
    if (!sps.frame_mbs_only_flag) bits.flag();  // mb_adaptive_frame_field_flag
    bits.flag();                                // direct_8x8_inference_flag
    const bool frame_cropping_flag = bits.flag();
    if (frame_cropping_flag) {
        for (int i = 0; i < 4; ++i) bits.ue(0xfffffffe);  // frame_crop_*_offset
    }
    const bool vui_parameters_present_flag = bits.flag();
    if (vui_parameters_present_flag) sps.fixedFrameRateFlag = fixedFrameRateFlagOf(bits);
    if (!bits.ok()) return std::nullopt;
    return sps;
}

// Frames counted from their frame numbers (POC type 2), no fields, no
// separate colour planes and a reference frame at least: what the repeats,
// which are no reference frames, can follow once the POC is
// written in the slices.
bool repeatable(const SequenceParameters& sps) {
    return sps.pic_order_cnt_type == 2 && sps.frame_mbs_only_flag && sps.max_num_ref_frames >= 1 &&
           !sps.separate_colour_plane_flag;
}

// The sequence parameter set with each picture's POC written in its slices
// (pic_order_cnt_type 0), in place of one counted from the frame_num
// (type 2), which allows no two frames in a row that are not references;
// and with fixed_frame_rate_flag set, as the stream is of a constant rate
// (x264, whose input is given with its timestamps, says it may vary).
Bytes countedInSlices(std::span<const std::uint8_t> rbsp, const SequenceParameters& sps) {
    std::size_t stop = rbsp.size() * 8;  // rbsp_stop_one_bit
    while (stop > 0 && (rbsp[(stop - 1) / 8] >> (7 - (stop - 1) % 8) & 1) == 0) --stop;
    const std::size_t end = stop > 0 ? stop - 1 : 0;
    BitWriter bits;
    bits.copy(rbsp, 0, sps.picOrderCntBegin);
    bits.ue(0);                      // pic_order_cnt_type
    bits.ue(kPictureCountBits - 4);  // log2_max_pic_order_cnt_lsb_minus4
    if (sps.fixedFrameRateFlag) {
        bits.copy(rbsp, sps.picOrderCntEnd, *sps.fixedFrameRateFlag);
        bits.flag(true);  // fixed_frame_rate_flag
        bits.copy(rbsp, *sps.fixedFrameRateFlag + 1, end);
    } else {
        bits.copy(rbsp, sps.picOrderCntEnd, end);
    }
    return bits.trailed();
}

// What of a picture parameter set the repeats need.
struct PictureParameters {
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t seq_parameter_set_id = 0;
};

// pic_parameter_set_rbsp() (7.3.2.2) as far as the fields that shape the
// slice header before and at the POC; none where it cannot be read, or
// where a slice of its would carry a field the rewritten sequence
// parameter set makes it need (delta_pic_order_cnt_bottom, where
// bottom_field_pic_order_in_frame_present_flag is set).
std::optional<PictureParameters> pictureParametersOf(std::span<const std::uint8_t> rbsp) {
    BitReader bits(rbsp);
    PictureParameters pps;
    pps.pic_parameter_set_id = bits.ue(255);
    pps.seq_parameter_set_id = bits.ue(31);
    bits.flag();  // entropy_coding_mode_flag
    const bool bottom_field_pic_order_in_frame_present_flag = bits.flag();
    if (!bits.ok() || bottom_field_pic_order_in_frame_present_flag) return std::nullopt;
    return pps;
}

// The first fields of a slice header (7.3.3), up to where its picture's
// POC goes.
struct SliceStart {
    std::uint32_t pic_parameter_set_id;
    std::uint32_t frame_num;
    std::size_t picOrderCntPosition;  // in bits, within the RBSP
};

std::optional<SliceStart> sliceStartOf(std::span<const std::uint8_t> rbsp, int frameNumBits,
                                       std::uint32_t picSizeInMbs, bool idr) {
    BitReader bits(rbsp);
    constexpr std::uint32_t kMaxSliceType = 9;
    constexpr std::uint32_t kMaxIdrPicId = 65535;
    bits.ue(picSizeInMbs - 1);  // first_mb_in_slice
    bits.ue(kMaxSliceType);     // slice_type
    const std::uint32_t pic_parameter_set_id = bits.ue(255);
    const std::uint32_t frame_num = bits.u(frameNumBits);
    if (idr) bits.ue(kMaxIdrPicId);  // idr_pic_id
    if (!bits.ok()) return std::nullopt;
    return SliceStart{pic_parameter_set_id, frame_num, bits.position()};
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
            if (!sps || !repeatable(*sps)) return std::nullopt;
            sequences[sps->seq_parameter_set_id] = *sps;
            const Bytes unit = nalUnit(nal[0], countedInSlices(rbsp, *sps));
            rewritten.insert(rewritten.end(), unit.begin(), unit.end());
            continue;
        }
        if (typeOf(nal[0]) == kPictureParameterSet) {
            const auto pps = pictureParametersOf(rbsp);
            if (!pps || (spsId && *spsId != pps->seq_parameter_set_id)) return std::nullopt;
            ppsIds.set(pps->pic_parameter_set_id);
            spsId = pps->seq_parameter_set_id;
        }
        rewritten.insert(rewritten.end(), kStartCode.begin(), kStartCode.end());
        rewritten.insert(rewritten.end(), nal.begin(), nal.end());
    }
    if (!spsId || !sequences.contains(*spsId) || ppsIds.all()) return std::nullopt;
    const SequenceParameters& sps = sequences.at(*spsId);
    std::uint32_t ours = 0;
    while (ppsIds.test(ours)) ++ours;
    const std::uint32_t picSizeInMbs =
        (sps.pic_width_in_mbs_minus1 + 1) * (sps.pic_height_in_map_units_minus1 + 1);
    H264Repeats repeats(Stream{static_cast<int>(sps.log2_max_frame_num_minus4) + 4, picSizeInMbs,
                               *spsId, ours, ppsIds});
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
    const auto start = sliceStartOf(rbsp, stream_.log2MaxFrameNum, stream_.picSizeInMbs, idr);
    if (!start || !stream_.encoderPpsIds.test(start->pic_parameter_set_id)) return std::nullopt;
    if (idr) following_ = true;
    const bool reference = (nal[0] >> 5 & 3) != 0;  // nal_ref_idc
    if (reference) lastRefFrameNum_ = start->frame_num;
    BitWriter bits;
    bits.copy(rbsp, 0, start->picOrderCntPosition);
    bits.bits(kPictureCountBits, count);  // pic_order_cnt_lsb
    bits.copy(rbsp, start->picOrderCntPosition, rbsp.size() * 8);
    Bytes counted(1, nal[0]);
    appendEscaped(bits.whole(), counted);
    return counted;
}

}  // namespace codedemo
