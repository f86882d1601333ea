#include "video/streams/vp9_repeat.h"

#include <gtest/gtest.h>

#include <optional>

namespace codedemo {
namespace {

// uncompressed_header() (6.2) of profile 0 as far as it is read: a key
// frame (shown) of 64x48, inter frames that refresh slots (shown or
// hidden), and a show_existing_frame.
Bytes keyFrame() {
    BitWriter bits;
    bits.bits(2, 2);          // frame_marker
    bits.bits(2, 0);          // profile
    bits.flag(false);         // show_existing_frame
    bits.bits(1, 0);          // frame_type: KEY_FRAME
    bits.flag(true);          // show_frame
    bits.flag(false);         // error_resilient_mode
    bits.bits(24, 0x498342);  // frame_sync_code
    bits.bits(3, 2);          // color_space: CS_BT_709
    bits.flag(false);         // color_range
    bits.bits(16, 63);        // frame_width_minus_1
    bits.bits(16, 47);        // frame_height_minus_1
    return bits.whole();
}
Bytes interFrame(bool shown, std::uint32_t refresh_frame_flags, bool sizeOfRef = true) {
    BitWriter bits;
    bits.bits(2, 2);
    bits.bits(2, 0);
    bits.flag(false);
    bits.bits(1, 1);  // NON_KEY_FRAME
    bits.flag(shown);
    bits.flag(false);
    if (!shown) bits.flag(false);  // intra_only
    bits.bits(2, 0);               // reset_frame_context
    bits.bits(8, refresh_frame_flags);
    for (int i = 0; i < 3; ++i) bits.bits(4, 0);  // ref_frame_idx 0, no sign bias
    if (sizeOfRef) {
        bits.flag(true);  // found_ref
    } else {
        for (int i = 0; i < 3; ++i) bits.flag(false);
        bits.bits(16, 63);
        bits.bits(16, 47);
    }
    return bits.whole();
}
const Bytes kKey = keyFrame();
const Bytes kShownIntoSlot1 = interFrame(true, 0x02);
const Bytes kHiddenIntoSlot2 = interFrame(false, 0x04);
const Bytes kHiddenIntoSlots0And1 = interFrame(false, 0x03);
const Bytes kShowSlot2 = {0x8a};

// The slot a repeat predicts from, read back from its header: a shown,
// error resilient inter frame that refreshes nothing, its three
// references that slot; none where it is not.
std::optional<std::uint32_t> slotOf(const std::optional<Bytes>& frame) {
    if (!frame) return std::nullopt;
    BitReader bits(*frame);
    bits.expect(2, 2);
    bits.expect(2, 0);
    bits.expect(1, 0);  // no show_existing_frame
    bits.expect(1, 1);  // NON_KEY_FRAME
    bits.expect(1, 1);  // shown
    bits.expect(1, 1);  // error resilient
    bits.expect(8, 0);  // refreshes no slot
    const std::uint32_t slot = bits.f(3);
    bits.f(1);
    for (int i = 0; i < 2; ++i) {
        bits.expect(3, slot);
        bits.f(1);
    }
    if (!bits.ok()) return std::nullopt;
    return slot;
}

// Frames one after the other, with the index of their sizes at the end.
Bytes superframe(const std::vector<Bytes>& frames) {
    Bytes packet;
    for (const Bytes& frame : frames) packet.insert(packet.end(), frame.begin(), frame.end());
    const auto marker = static_cast<std::uint8_t>(0xc0 | (frames.size() - 1));
    packet.push_back(marker);
    for (const Bytes& frame : frames) packet.push_back(static_cast<std::uint8_t>(frame.size()));
    packet.push_back(marker);
    return packet;
}

// Each repeat shows the slot that holds the picture shown last.
TEST(Vp9Repeats, RepeatsShowTheSlotOfThePictureShownLast) {
    Vp9Repeats repeats;
    EXPECT_FALSE(repeats.repeat()) << "nothing shown yet";
    ASSERT_TRUE(repeats.follow(kKey));
    EXPECT_EQ(slotOf(repeats.repeat()), 0u);
    ASSERT_TRUE(repeats.follow(kShownIntoSlot1));
    EXPECT_EQ(slotOf(repeats.repeat()), 1u);
    // A hidden frame, then the one shown, in one packet.
    ASSERT_TRUE(repeats.follow(superframe({kHiddenIntoSlot2, kShownIntoSlot1})));
    EXPECT_EQ(slotOf(repeats.repeat()), 1u);
    ASSERT_TRUE(repeats.follow(kShowSlot2));
    EXPECT_EQ(slotOf(repeats.repeat()), 2u);
    // The shown picture written over: the key frame's copies in the other
    // slots still hold it.
    ASSERT_TRUE(repeats.follow(kKey));
    ASSERT_TRUE(repeats.follow(kHiddenIntoSlots0And1));
    EXPECT_EQ(slotOf(repeats.repeat()), 2u);
}

TEST(Vp9Repeats, APacketNotFollowedLeavesOnlyWhatLaterFramesRefresh) {
    Vp9Repeats repeats;
    ASSERT_TRUE(repeats.follow(kKey));
    EXPECT_FALSE(repeats.follow(Bytes{0x00, 0x01}));  // no frame marker
    EXPECT_FALSE(repeats.repeat());
    EXPECT_FALSE(repeats.follow(kShowSlot2)) << "slot 2 is unknown now";
    EXPECT_FALSE(repeats.follow(kShownIntoSlot1)) << "so is the size of slot 0";
    ASSERT_TRUE(repeats.follow(interFrame(true, 0x02, false)));
    EXPECT_EQ(slotOf(repeats.repeat()), 1u);
    // A superframe whose index promises more than the packet holds.
    Bytes overlong = superframe({kShownIntoSlot1, kShownIntoSlot1});
    overlong[overlong.size() - 2] = 0x40;
    EXPECT_FALSE(repeats.follow(overlong));
    EXPECT_FALSE(repeats.follow(Bytes{}));
    EXPECT_FALSE(repeats.follow(std::span(kKey).first(kKey.size() - 1)));  // cut short
}

}  // namespace
}  // namespace codedemo
