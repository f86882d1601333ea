// The bit reader and writer of the repeats written by hand: the headers of
// H.264 and VP9 are fields of single bits and Exp-Golomb codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace codedemo {

using Bytes = std::vector<std::uint8_t>;

// Reads bits, most significant first, as the syntax tables of H.264 (7.2)
// and VP9 (4.9) read them: plain (H.264's u(n), VP9's f(n)) and as
// Exp-Golomb codes (H.264's ue(v) and se(v), 9.1), each read given the
// range its syntax element allows. Reading past the end, a code too long
// for 32 bits or a value out of its range fails the reader, after which
// every read gives 0.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return position_; }

    std::uint32_t u(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 1 | bit();
        return ok_ ? value : 0;
    }
    std::uint32_t f(int count) { return u(count); }
    bool flag() { return u(1) != 0; }
    // u(n) of a field whose value must be `expected` (a marker, a sync
    // code, a reserved zero).
    void expect(int count, std::uint32_t expected) {
        if (u(count) != expected) fail();
    }

    std::uint32_t ue(std::uint32_t max) {
        int zeros = 0;
        while (ok_ && bit() == 0) {
            if (++zeros > 31) ok_ = false;
        }
        if (!ok_) return 0;
        const std::uint64_t value = (std::uint64_t{1} << zeros) - 1 + u(zeros);
        if (value > max) ok_ = false;
        return ok_ ? static_cast<std::uint32_t>(value) : 0;
    }
    std::int32_t se(std::int32_t min, std::int32_t max) {
        const std::uint32_t code = ue(0xfffffffe);
        const std::int64_t value =
            code % 2 != 0 ? (std::int64_t{code} + 1) / 2 : -(std::int64_t{code} / 2);
        if (value < min || value > max) ok_ = false;
        return ok_ ? static_cast<std::int32_t>(value) : 0;
    }
    void fail() { ok_ = false; }

  private:
    std::uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            ok_ = false;
            return 0;
        }
        const std::uint32_t b = bytes_[position_ / 8] >> (7 - position_ % 8) & 1;
        ++position_;
        return b;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

// Writes bits, most significant first.
class BitWriter {
  public:
    void bits(int count, std::uint32_t value) {
        for (int i = count - 1; i >= 0; --i) bit(value >> i & 1);
    }
    void flag(bool value) { bit(value ? 1 : 0); }
    void ue(std::uint32_t value) {
        const std::uint64_t coded = std::uint64_t{value} + 1;
        int length = 0;
        while (coded >> (length + 1) != 0) ++length;
        bits(length, 0);
        for (int i = length; i >= 0; --i) bit(static_cast<std::uint32_t>(coded >> i & 1));
    }
    void se(std::int32_t value) {
        ue(value > 0 ? 2 * static_cast<std::uint32_t>(value) - 1
                     : 2 * static_cast<std::uint32_t>(-static_cast<std::int64_t>(value)));
    }
    Bytes trailed() {
        bit(1);
        return whole();
    }
    // What was written, its last byte filled with zeros.
    Bytes whole() {
        while (used_ != 0) bit(0);
        return std::move(bytes_);
    }
    // The bits of `from` between the two positions; whole bytes at once
    // where the two line up, as they do past a field of whole bytes.
    void copy(std::span<const std::uint8_t> from, std::size_t begin, std::size_t end) {
        std::size_t at = begin;
        for (; at < end && (at % 8 != 0 || used_ != 0); ++at) bit(from[at / 8] >> (7 - at % 8) & 1);
        const std::size_t whole = (end - at) / 8;
        const auto first = from.begin() + static_cast<std::ptrdiff_t>(at / 8);
        bytes_.insert(bytes_.end(), first, first + static_cast<std::ptrdiff_t>(whole));
        for (at += 8 * whole; at < end; ++at) bit(from[at / 8] >> (7 - at % 8) & 1);
    }

  private:
    void bit(std::uint32_t b) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(b << (7 - used_));
        used_ = (used_ + 1) % 8;
    }

    Bytes bytes_;
    int used_ = 0;
};

}  // namespace codedemo
