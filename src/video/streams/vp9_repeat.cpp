#include "video/streams/vp9_repeat.h"

#include <algorithm>
#include <cstdlib>

namespace codedemo {

namespace {

constexpr std::uint32_t kFrameMarker = 2;
constexpr std::uint32_t kSyncCode = 0x498342;
constexpr std::uint32_t kKeyFrame = 0;  // frame_type
constexpr std::uint32_t kCsRgb = 7;     // color_space
constexpr std::uint8_t kSuperframeMarker = 0xc0;

// The frames of a packet: a superframe lists their sizes in an index at its
// end, marked by the same byte at both ends of the index (Annex B).
std::vector<std::span<const std::uint8_t>> framesOf(std::span<const std::uint8_t> packet) {
    if (packet.empty()) return {};
    const std::uint8_t last = packet.back();
    if ((last & 0xe0) != kSuperframeMarker) return {packet};
    const std::size_t count = (last & 7u) + 1, sizeBytes = ((last >> 3) & 3u) + 1;
    const std::size_t indexBytes = 2 + sizeBytes * count;
    if (packet.size() < indexBytes || packet[packet.size() - indexBytes] != last) return {packet};
    std::vector<std::span<const std::uint8_t>> frames;
    std::size_t at = 0, entry = packet.size() - indexBytes + 1;
    const std::size_t end = packet.size() - indexBytes;
    for (std::size_t i = 0; i < count; ++i, entry += sizeBytes) {
        std::size_t size = 0;
        for (std::size_t b = 0; b < sizeBytes; ++b)
            size |= static_cast<std::size_t>(packet[entry + b]) << (8 * b);
        if (size > end - at) return {};
        frames.push_back(packet.subspan(at, size));
        at += size;
    }
    return frames;
}

// color_config() (6.2.2), of which nothing is kept.
void skipColorConfig(BitReader& bits, std::uint32_t profile) {
    if (profile >= 2) bits.f(1);  // ten_or_twelve_bit
    const std::uint32_t color_space = bits.f(3);
    const bool subsamplingCoded = profile == 1 || profile == 3;
    if (color_space != kCsRgb) {
        bits.f(1);  // color_range
        if (subsamplingCoded) {
            bits.f(1);  // subsampling_x
            bits.f(1);  // subsampling_y
            bits.expect(1, 0);
        }
    } else if (subsamplingCoded) {
        bits.expect(1, 0);
    }
}

// VP9's boolean encoder, the inverse of the decoding process of 9.2, as
// libvpx writes it: init_bool's marker bit first, and padding after the
// last symbol enough for any decoder's look-ahead.
class BoolEncoder {
  public:
    BoolEncoder() { write(false, 128); }

    // B(p): a bit that is 0 with probability p / 256.
    void write(bool bit, std::uint32_t probability) {
        const std::uint32_t split = 1 + (((range_ - 1) * probability) >> 8);
        std::uint32_t range = split;
        if (bit) {
            low_ += split;
            range = range_ - split;
        }
        int shift = 0;
        while ((range << shift) < 128) ++shift;
        range <<= shift;
        count_ += shift;
        if (count_ >= 0) {
            const int offset = shift - count_;
            if (((low_ << (offset - 1)) & 0x80000000u) != 0) carry();
            bytes_.push_back(static_cast<std::uint8_t>((low_ >> (24 - offset)) & 0xff));
            low_ <<= offset;
            shift = count_;
            low_ &= 0xffffff;
            count_ -= 8;
        }
        low_ <<= shift;
        range_ = range;
    }
    // L(n).
    void literal(int count, std::uint32_t value) {
        for (int i = count - 1; i >= 0; --i) write((value >> i & 1) != 0, 128);
    }

    Bytes finished() {
        for (int i = 0; i < 32; ++i) write(false, 128);
        // A last byte that looks like a superframe's marker would be read as one.
        if ((bytes_.back() & 0xe0) == kSuperframeMarker) bytes_.push_back(0);
        return std::move(bytes_);
    }

  private:
    void carry() {
        std::size_t at = bytes_.size();
        while (at > 0 && bytes_[at - 1] == 0xff) bytes_[--at] = 0;
        if (at > 0) ++bytes_[at - 1];
    }

    std::uint32_t low_ = 0, range_ = 255;
    int count_ = -24;
    Bytes bytes_;
};

// The probabilities a repeat's blocks are coded with: VP9's defaults
// (10.5), which an error resilient frame starts from, with the few that a
// repeat changes in its compressed header. Only those the repeat's symbols
// use are kept.
struct Probabilities {
    std::array<std::uint8_t, 3> skip_prob = {192, 128, 64};
    std::array<std::array<std::uint8_t, 3>, 7> inter_mode_probs = {{
        {2, 173, 34},
        {7, 145, 85},
        {7, 166, 63},
        {7, 94, 66},
        {8, 64, 46},
        {17, 81, 31},
        {25, 29, 30},
    }};
    std::array<std::uint8_t, 4> is_inter_prob = {9, 102, 187, 225};
    std::array<std::array<std::uint8_t, 2>, 5> single_ref_prob = {{
        {33, 16},
        {77, 74},
        {142, 142},
        {172, 170},
        {238, 247},
    }};
    std::array<std::array<std::uint8_t, 3>, 16> partition_probs = {{
        {199, 122, 141},
        {147, 63, 159},
        {148, 133, 118},
        {121, 104, 114},
        {174, 73, 87},
        {92, 41, 83},
        {82, 99, 50},
        {53, 39, 39},
        {177, 58, 59},
        {68, 26, 63},
        {52, 79, 25},
        {17, 14, 12},
        {222, 34, 30},
        {72, 16, 44},
        {58, 32, 12},
        {10, 7, 6},
    }};
};

// The number of no-update flags of each part of the compressed header
// (6.3) that the repeat leaves as they are, in its order.
constexpr int kSkipContexts = 3;
constexpr int kInterModeContexts = 7;
constexpr int kIsInterContexts = 4;
constexpr int kRefContexts = 5;
constexpr int kYModeProbs = 4 * 9;  // BLOCK_SIZE_GROUPS x (INTRA_MODES - 1)
constexpr int kPartitionContexts = 16;
// mv_joint_probs, then for each component its sign, classes, class0 bit and
// offset bits, then for each its class0 and other fractions; no high
// precision.
constexpr int kMvProbs = 3 + 2 * (1 + 10 + 1 + 10) + 2 * (2 * 3 + 3);
constexpr std::uint32_t kDiffUpdateProb = 252;

// inv_map_table (6.3.5): the 20 values of steps of 13 first, then the rest
// in order.
std::array<std::uint8_t, 254> invMapTable() {
    std::array<std::uint8_t, 254> table{};
    std::size_t at = 0;
    for (int v = 7; v <= 254; v += 13) table[at++] = static_cast<std::uint8_t>(v);
    for (int v = 1; v <= 253; ++v)
        if ((v - 7) % 13 != 0) table[at++] = static_cast<std::uint8_t>(v);
    return table;
}

int invRecenterNonneg(int v, int m) {
    if (v > 2 * m) return v;
    if ((v & 1) != 0) return m - ((v + 1) >> 1);
    return m + (v >> 1);
}

// inv_remap_prob(deltaProb, prob) (6.3.5).
int invRemapProb(int deltaProb, int prob) {
    static const std::array<std::uint8_t, 254> table = invMapTable();
    const int v = table[static_cast<std::size_t>(deltaProb)];
    const int m = prob - 1;
    if ((m << 1) <= 255) return 1 + invRecenterNonneg(v, m);
    return 255 - invRecenterNonneg(v, 255 - 1 - m);
}

// decode_term_subexp()'s code of a value (6.3.4).
void writeTermSubexp(BoolEncoder& out, int value) {
    if (value < 16) {
        out.literal(1, 0);
        out.literal(4, static_cast<std::uint32_t>(value));
    } else if (value < 32) {
        out.literal(2, 2);
        out.literal(4, static_cast<std::uint32_t>(value - 16));
    } else if (value < 64) {
        out.literal(3, 6);
        out.literal(5, static_cast<std::uint32_t>(value - 32));
    } else {
        out.literal(3, 7);
        if (value - 64 < 65) {
            out.literal(7, static_cast<std::uint32_t>(value - 64));
        } else {
            out.literal(7, static_cast<std::uint32_t>((value + 1) >> 1));
            out.literal(1, static_cast<std::uint32_t>((value + 1) & 1));
        }
    }
}

// diff_update_prob() (6.3.3) of a probability, to the nearest value its
// code reaches.
void diffUpdateProb(BoolEncoder& out, std::uint8_t& prob, int wanted) {
    int best = 0;
    for (int delta = 1; delta < 254; ++delta)
        if (std::abs(invRemapProb(delta, prob) - wanted) <
            std::abs(invRemapProb(best, prob) - wanted))
            best = delta;
    out.write(true, kDiffUpdateProb);
    writeTermSubexp(out, best);
    prob = static_cast<std::uint8_t>(invRemapProb(best, prob));
}

void noUpdates(BoolEncoder& out, int count) {
    for (int i = 0; i < count; ++i) out.write(false, kDiffUpdateProb);
}

// The repeat's compressed header (6.3): its transform mode, and the
// probabilities of the symbols every block repeats made all but certain.
Bytes compressedHeader(Probabilities& probs) {
    BoolEncoder out;
    out.literal(2, 3);  // tx_mode: ALLOW_32X32
    out.literal(1, 0);  // tx_mode_select
    out.literal(4, 0);  // update_probs of the coefficients, for each transform size
    // read_skip_prob(): the block's left and above neighbours are skipped.
    noUpdates(out, kSkipContexts - 2);
    diffUpdateProb(out, probs.skip_prob[1], 1);
    diffUpdateProb(out, probs.skip_prob[2], 1);
    // read_inter_mode_probs(): ZEROMV, by the modes of the neighbours
    // (BOTH_ZERO, ZERO_PLUS_PREDICTED).
    diffUpdateProb(out, probs.inter_mode_probs[0][0], 255);
    noUpdates(out, 2);
    diffUpdateProb(out, probs.inter_mode_probs[1][0], 255);
    noUpdates(out, 3 * kInterModeContexts - 4);
    noUpdates(out, kIsInterContexts);
    noUpdates(out, 2 * kRefContexts);  // single reference only: no sign bias differs
    noUpdates(out, kYModeProbs);
    // read_partition_probs(): PARTITION_NONE of 64x64 blocks beside others.
    noUpdates(out, 3 * 12);
    diffUpdateProb(out, probs.partition_probs[12][0], 255);
    noUpdates(out, 3 * (kPartitionContexts - 12) - 1);
    noUpdates(out, kMvProbs);
    return out.finished();
}

enum class Partition { None, Horz, Vert, Split };

// The tile of a repeat: every block 64x64 where it fits (smaller at the
// right and bottom edges), inter, skipped, ZEROMV from LAST_FRAME, so that
// its neighbours are the same and each context follows from whether the
// block has a neighbour above and to the left (decode_partition(), 6.4.3).
class TileWriter {
  public:
    TileWriter(const Probabilities& probs, std::uint32_t miCols, std::uint32_t miRows)
        : probs_(probs), miCols_(miCols), miRows_(miRows), above_(miCols + 8, 0) {}

    Bytes written() {
        for (std::uint32_t r = 0; r < miRows_; r += 8) {
            left_.fill(0);
            for (std::uint32_t c = 0; c < miCols_; c += 8) partition(r, c, 3);
        }
        return out_.finished();
    }

  private:
    // A block of 8 << log2 pixels a side (bsl: 3 for 64x64).
    void partition(std::uint32_t r, std::uint32_t c, int bsl) {
        if (r >= miRows_ || c >= miCols_) return;
        const std::uint32_t num8x8 = 1u << bsl, half = num8x8 >> 1;
        const bool hasRows = r + half < miRows_, hasCols = c + half < miCols_;
        const int above = (above_[c] >> bsl) & 1, left = (left_[r & 7] >> bsl) & 1;
        const auto& p =
            probs_.partition_probs[static_cast<std::size_t>(bsl * 4 + left * 2 + above)];
        Partition kind = Partition::Split;
        if (hasRows && hasCols) {
            out_.write(false, p[0]);
            kind = Partition::None;
        } else if (hasCols) {
            out_.write(false, p[1]);  // not split: horizontal, its lower half outside
            kind = Partition::Horz;
        } else if (hasRows) {
            out_.write(false, p[2]);  // not split: vertical, its right half outside
            kind = Partition::Vert;
        }
        if (kind == Partition::Split) {
            for (std::uint32_t i = 0; i < 4; ++i)
                partition(r + (i >> 1) * half, c + (i & 1) * half, bsl - 1);
            return;
        }
        block(r, c);
        // The partition context: the subsize's width and height.
        constexpr std::array<std::uint8_t, 4> kContext = {14, 12, 8, 0};  // 8 to 64 pixels
        const int wide = kind == Partition::Vert ? bsl - 1 : bsl;
        const int high = kind == Partition::Horz ? bsl - 1 : bsl;
        std::fill_n(above_.begin() + c, num8x8, kContext[static_cast<std::size_t>(wide)]);
        std::fill_n(left_.begin() + (r & 7), num8x8, kContext[static_cast<std::size_t>(high)]);
    }

    // inter_frame_mode_info() (6.4.11) of a block whose neighbours, where
    // it has them, are blocks of the same kind.
    void block(std::uint32_t r, std::uint32_t c) {
        const int neighbours = (r > 0 ? 1 : 0) + (c > 0 ? 1 : 0);
        out_.write(true, probs_.skip_prob[static_cast<std::size_t>(neighbours)]);  // skip
        out_.write(true, probs_.is_inter_prob[0]);  // is_inter: no neighbour intra
        // single_ref_p1: LAST_FRAME, whose context is 4 beside a block of
        // LAST_FRAME, 2 with none.
        out_.write(false, probs_.single_ref_prob[neighbours > 0 ? 4 : 2][0]);
        // inter_mode ZEROMV, its context by the ZEROMV blocks among the
        // first two candidates (to the left, above): BOTH_PREDICTED_MV,
        // ZERO_PLUS_PREDICTED, BOTH_ZERO.
        constexpr std::array<std::size_t, 3> kModeContext = {2, 1, 0};
        out_.write(false,
                   probs_.inter_mode_probs[kModeContext[static_cast<std::size_t>(neighbours)]][0]);
    }

    const Probabilities& probs_;
    std::uint32_t miCols_, miRows_;
    std::vector<std::uint8_t> above_;
    std::array<std::uint8_t, 8> left_{};
    BoolEncoder out_;
};

}  // namespace

bool Vp9Repeats::follow(std::span<const std::uint8_t> packet) {
    const auto frames = framesOf(packet);
    bool followed = !frames.empty();
    for (const auto frame : frames) followed = followed && followFrame(frame);
    // What the slots hold is known again from the frames that refresh them.
    if (!followed) {
        slots_.fill({});
        shown_ = kNothing;
    }
    return followed;
}

// uncompressed_header() (6.2), as far as it tells which picture the frame
// shows and which slots it refreshes with a picture of which size.
bool Vp9Repeats::followFrame(std::span<const std::uint8_t> frame) {
    BitReader bits(frame);
    bits.expect(2, kFrameMarker);  // frame_marker
    const std::uint32_t profile_low_bit = bits.f(1);
    const std::uint32_t profile_high_bit = bits.f(1);
    profile_ = profile_high_bit << 1 | profile_low_bit;
    if (profile_ == 3) bits.expect(1, 0);  // reserved_zero
    const bool show_existing_frame = bits.flag();
    if (show_existing_frame) {
        const std::uint32_t frame_to_show_map_idx = bits.f(3);
        if (!bits.ok() || slots_[frame_to_show_map_idx].frame == kNothing) return false;
        shown_ = slots_[frame_to_show_map_idx].frame;
        return true;
    }
    const std::uint32_t frame_type = bits.f(1);
    const bool show_frame = bits.flag();
    const bool error_resilient_mode = bits.flag();
    std::uint32_t refresh_frame_flags = 0xff;
    Slot refreshed{};
    // frame_size(): frame_width_minus_1, frame_height_minus_1.
    auto frameSize = [&] {
        refreshed.width = bits.f(16) + 1;
        refreshed.height = bits.f(16) + 1;
    };
    if (frame_type == kKeyFrame) {
        bits.expect(24, kSyncCode);  // frame_sync_code()
        skipColorConfig(bits, profile_);
        frameSize();
    } else {
        const bool intra_only = !show_frame && bits.flag();
        if (!error_resilient_mode) bits.f(2);  // reset_frame_context
        if (intra_only) {
            bits.expect(24, kSyncCode);
            if (profile_ > 0) skipColorConfig(bits, profile_);
            refresh_frame_flags = bits.f(8);
            frameSize();
        } else {
            refresh_frame_flags = bits.f(8);
            std::array<std::uint32_t, 3> ref_frame_idx{};
            for (std::uint32_t& idx : ref_frame_idx) {
                idx = bits.f(3);
                bits.f(1);  // ref_frame_sign_bias
            }
            // frame_size_with_refs(): the size of the first reference found.
            bool found_ref = false;
            for (std::size_t i = 0; i < ref_frame_idx.size() && !found_ref; ++i) {
                found_ref = bits.flag();
                if (found_ref) {
                    refreshed.width = slots_[ref_frame_idx[i]].width;
                    refreshed.height = slots_[ref_frame_idx[i]].height;
                }
            }
            if (!found_ref) frameSize();
        }
    }
    if (!bits.ok() || refreshed.width == 0) return false;
    refreshed.frame = ++decoded_;
    for (int slot = 0; slot < kSlots; ++slot)
        if ((refresh_frame_flags >> slot) & 1u) slots_[static_cast<std::size_t>(slot)] = refreshed;
    if (show_frame) shown_ = decoded_;
    return true;
}

std::optional<Bytes> Vp9Repeats::repeat() {
    if (shown_ == kNothing) return std::nullopt;
    const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                   [&](const Slot& s) { return s.frame == shown_; });
    if (slot == slots_.end()) return std::nullopt;
    const auto last = static_cast<std::uint32_t>(slot - slots_.begin());
    const std::uint32_t miCols = (slot->width + 7) / 8, miRows = (slot->height + 7) / 8;

    Probabilities probs;
    const Bytes compressed = compressedHeader(probs);
    const Bytes tile = TileWriter(probs, miCols, miRows).written();

    // uncompressed_header() (6.2) of a shown inter frame that refreshes
    // nothing.
    BitWriter bits;
    bits.bits(2, kFrameMarker);
    bits.bits(1, profile_ & 1);          // profile_low_bit
    bits.bits(1, profile_ >> 1);         // profile_high_bit
    if (profile_ == 3) bits.bits(1, 0);  // reserved_zero
    bits.flag(false);                    // show_existing_frame
    bits.bits(1, 1);                     // frame_type: NON_KEY_FRAME
    bits.flag(true);                     // show_frame
    bits.flag(true);                     // error_resilient_mode
    bits.bits(8, 0);                     // refresh_frame_flags
    for (int i = 0; i < 3; ++i) {
        bits.bits(3, last);  // ref_frame_idx
        bits.flag(false);    // ref_frame_sign_bias
    }
    bits.flag(true);   // found_ref: the picture's own size
    bits.flag(false);  // render_and_frame_size_different
    bits.flag(false);  // allow_high_precision_mv
    bits.flag(false);  // is_filter_switchable
    bits.bits(2, 0);   // raw_interpolation_filter
    bits.bits(2, 0);   // frame_context_idx
    bits.bits(6, 0);   // loop_filter_level: the copy is exact as it is
    bits.bits(3, 0);   // loop_filter_sharpness
    bits.flag(false);  // loop_filter_delta_enabled
    bits.bits(8, 1);   // base_q_idx: not lossless, whatever it is, as no block has a residual
    bits.flag(false);  // delta_coded: y_dc
    bits.flag(false);  // delta_coded: uv_dc
    bits.flag(false);  // delta_coded: uv_ac
    bits.flag(false);  // segmentation_enabled
    // tile_info(): one tile column, the fewest the width allows (up to 4096
    // pixels), one row.
    const std::uint32_t sb64Cols = (miCols + 7) / 8;
    int maxLog2TileCols = 1;
    while ((sb64Cols >> maxLog2TileCols) >= 4) ++maxLog2TileCols;
    if (maxLog2TileCols - 1 > 0) bits.flag(false);                 // increment_tile_cols_log2
    bits.flag(false);                                              // tile_rows_log2
    bits.bits(16, static_cast<std::uint32_t>(compressed.size()));  // header_size_in_bytes
    Bytes frame = bits.whole();                                    // trailing_bits()
    frame.insert(frame.end(), compressed.begin(), compressed.end());
    frame.insert(frame.end(), tile.begin(), tile.end());
    return frame;
}

}  // namespace codedemo
