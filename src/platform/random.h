// The demo's random numbers: a small generator whose sequence for a given
// seed is the same on every platform and compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace codedemo {

class Random {
  public:
    // Uniform in [0, 1), a multiple of 2^-24 (so exactly 0 is possible).
    float next();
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
