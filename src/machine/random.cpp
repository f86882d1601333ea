/*
 * Scrambles the bits of a seed value into the state that next() continues from.
 */
#include "machine/random.h"

#include <bit>

namespace codedemo {

namespace {

// Each step is invertible, so distinct inputs never collide.
std::uint64_t splitMix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

// Leaves draws_ and pending script values as they are.
void Random::seed(double value) {
    state_ = splitMix64(std::bit_cast<std::uint64_t>(value + 0.0));  // -0 seeds as +0
}

}  // namespace codedemo
