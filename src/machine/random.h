// The demo's random numbers: a small generator whose sequence for a given
// seed is the same on every platform and compiler.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace codedemo {

class Random {
  public:
    // Uniform in [0, 1), a multiple of 2^-24 (so exactly 0 is possible).
    float next() {
        ++draws_;
        if (scriptPos_ < script_.size()) [[unlikely]]
            return script_[scriptPos_++];
        const std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
        const auto rot = static_cast<int>(old >> 59U);
        // 24 bits fill a float's mantissa exactly: a multiple of 2^-24 in [0, 1).
        return static_cast<float>(std::rotr(xorShifted, rot) >> 8U) * 0x1p-24f;
    }
    void seed(double value);
    std::uint64_t draws() const { return draws_; }

    // Tests feed a fixed sequence: the next draws return these values in
    // order, then the generator carries on.
    void script(std::vector<float> values) {
        script_ = std::move(values);
        scriptPos_ = 0;
    }

  private:
    std::uint64_t state_ = 0x853c49e6748fea9bULL;
    std::uint64_t draws_ = 0;
    std::vector<float> script_;
    std::size_t scriptPos_ = 0;
};

}  // namespace codedemo
