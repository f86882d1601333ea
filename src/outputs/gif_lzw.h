// GIF's variable-length LZW. Each pixel may be given two ways (the same
// value twice when it has only one): every match follows whichever way the
// dictionary continues further, so a pixel that may be either transparent
// or its own colour takes the one that makes the longer string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codedemo {

class LzwEncoder {
  public:
    // Codes `count` pixels into out, the bare code stream (without the
    // code size byte and the sub-blocks around it). codeSize is 2..8, and
    // every value is below 1 << codeSize.
    void encode(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                int codeSize, std::vector<std::uint8_t>& out);

  private:
    struct Match {
        int code;
        std::size_t length;
        std::uint8_t firstValue;
    };

    std::size_t row(int code) const { return static_cast<std::size_t>(code) << codeSize_; }
    void restart();
    void learn(std::uint8_t firstValue);
    int childOf(int code, std::uint8_t v, std::uint8_t root) const;
    Match longestMatch(const std::uint8_t* first, const std::uint8_t* second, std::size_t from,
                       std::size_t count);
    void put(int code, int width);

    // The dictionary: the code of each string followed by each value, 0
    // for none (no string continues into a single value's code).
    std::vector<std::uint16_t> children_;
    std::vector<Match> branches_;
    std::vector<std::uint8_t>* out_ = nullptr;
    int codeSize_ = 2;
    int next_ = 0;       // the code the dictionary learns next
    int width_ = 3;      // of the codes now
    int previous_ = -1;  // the code before, none after a clear
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
};

}  // namespace codedemo
