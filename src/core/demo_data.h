// The built-in DemoData stream: 1,690 whole numbers in five groups (sprite
// frames, logo segments, monster tracks, caption times, credit times), read
// strictly forwards, one number per read.
#pragma once

#include <array>
#include <cstddef>

namespace codedemo {

constexpr std::size_t kDemoDataCount = 1690;
constexpr std::size_t kSpriteDataEnd = 1023;
constexpr std::size_t kLogoDataEnd = 1653;
constexpr std::size_t kTrackDataEnd = 1673;
constexpr std::size_t kCaptionDataEnd = 1682;

// The whole stream, in reading order.
const std::array<int, kDemoDataCount>& demoData();

class DataStream {
  public:
    // Reads the next number as a single-precision real; reading past the end
    // is the period's "Out of DATA" fault.
    float next();
    std::size_t position() const { return position_; }

  private:
    std::size_t position_ = 0;
};

}  // namespace codedemo
