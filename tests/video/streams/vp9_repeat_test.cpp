#include "video/streams/vp9_repeat.h"

#include <gtest/gtest.h>

namespace codedemo {
namespace {

// Frame headers as far as they are read, profile 0: a key frame (shown),
// an inter frame shown that refreshes slot 1, a hidden one that refreshes
// slot 2 and a hidden one that refreshes slots 0 and 1, and a frame that
// shows slot 2 again.
const Bytes kKey = {0x82, 0x49, 0x83, 0x42};
const Bytes kShownIntoSlot1 = {0x86, 0x00, 0x80};
const Bytes kHiddenIntoSlot2 = {0x84, 0x00, 0x80};
const Bytes kHiddenIntoSlots0And1 = {0x84, 0x00, 0x60};
const Bytes kShowSlot2 = {0x8a};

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
    EXPECT_EQ(repeats.repeat(), Bytes{0x88});
    ASSERT_TRUE(repeats.follow(kShownIntoSlot1));
    EXPECT_EQ(repeats.repeat(), Bytes{0x89});
    // A hidden frame, then the one shown, in one packet.
    ASSERT_TRUE(repeats.follow(superframe({kHiddenIntoSlot2, kShownIntoSlot1})));
    EXPECT_EQ(repeats.repeat(), Bytes{0x89});
    ASSERT_TRUE(repeats.follow(kShowSlot2));
    EXPECT_EQ(repeats.repeat(), Bytes{0x8a});
    // The shown picture written over: the key frame's copies in the other
    // slots still hold it.
    ASSERT_TRUE(repeats.follow(kKey));
    ASSERT_TRUE(repeats.follow(kHiddenIntoSlots0And1));
    EXPECT_EQ(repeats.repeat(), Bytes{0x8a});
}

TEST(Vp9Repeats, APacketNotFollowedLeavesOnlyWhatLaterFramesRefresh) {
    Vp9Repeats repeats;
    ASSERT_TRUE(repeats.follow(kKey));
    EXPECT_FALSE(repeats.follow(Bytes{0x00, 0x01}));  // no frame marker
    EXPECT_FALSE(repeats.repeat());
    EXPECT_FALSE(repeats.follow(kShowSlot2)) << "slot 2 is unknown now";
    ASSERT_TRUE(repeats.follow(kShownIntoSlot1));
    EXPECT_EQ(repeats.repeat(), Bytes{0x89});
    // A superframe whose index promises more than the packet holds.
    EXPECT_FALSE(repeats.follow(Bytes{0x86, 0x00, 0x80, 0xc1, 0x09, 0x09, 0xc1}));
    EXPECT_FALSE(repeats.follow(Bytes{}));
    EXPECT_FALSE(repeats.follow(Bytes{0x86}));  // cut short
}

}  // namespace
}  // namespace codedemo
