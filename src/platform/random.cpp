#include "platform/random.h"

#include <bit>

namespace codedemo {

namespace {

std::uint64_t splitMix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

// PCG-XSH-RR 32: fixed-width integer arithmetic only, so every compiler and
// platform yields the same sequence for the same seed.
float Random::next() {
    ++draws_;
    if (scriptPos_ < script_.size())
        return script_[scriptPos_++];
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    auto rot = static_cast<int>(old >> 59U);
    std::uint32_t out = std::rotr(xorShifted, rot);
    // 24 bits fill a float's mantissa exactly, so the value is a multiple of
    // 2^-24 in [0, 1) and no rounding can reach 1.
    return static_cast<float>(out >> 8U) * 0x1p-24f;
}

void Random::seed(double value) {
    state_ = splitMix64(std::bit_cast<std::uint64_t>(value + 0.0));  // -0 seeds as +0
}

}  // namespace codedemo
