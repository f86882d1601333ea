#include "outputs/gif_lzw.h"

#include <algorithm>

namespace codedemo {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;
// How many other ways through the dictionary one match may try where
// unchanged pixels can be coded either way: a few find nearly every longer
// match, more only cost time.
constexpr int kMatchBranches = 8;

}  // namespace

void LzwEncoder::encode(const std::uint8_t* first, const std::uint8_t* second, std::size_t count,
                        int codeSize, std::vector<std::uint8_t>& out) {
    out.clear();
    out_ = &out;
    codeSize_ = codeSize;
    const int clear = 1 << codeSize;
    const int endCode = clear + 1;
    children_.resize(static_cast<std::size_t>(kMaxCodes) << codeSize);
    bits_ = 0;
    bitCount_ = 0;

    put(clear, codeSize + 1);
    restart();
    for (std::size_t at = 0; at < count;) {
        const Match match = longestMatch(first, second, at, count);
        if (previous_ >= 0 && next_ < kMaxCodes) learn(match.firstValue);
        put(match.code, width_);
        previous_ = match.code;
        at += match.length;
        if (next_ == kMaxCodes) {
            put(clear, kMaxCodeBits);
            restart();
        }
    }
    // The decoder widens its codes as it counts them, the end code too.
    if (previous_ >= 0 && next_ + 1 > (1 << width_) && width_ < kMaxCodeBits) ++width_;
    put(endCode, width_);
    if (bitCount_ > 0) out.push_back(static_cast<std::uint8_t>(bits_));
}

// The decoder learns the previous string followed by this one's first
// value: it is learnt here at the same moment.
void LzwEncoder::learn(std::uint8_t firstValue) {
    children_[row(previous_) | firstValue] = static_cast<std::uint16_t>(next_);
    ++next_;
    if (next_ < kMaxCodes) std::fill_n(&children_[row(next_)], 1 << codeSize_, 0);
    if (next_ > (1 << width_) && width_ < kMaxCodeBits) ++width_;
}

// Empties the single values' rows and the next code's; every other code's
// row is emptied as the code is made.
void LzwEncoder::restart() {
    next_ = (1 << codeSize_) + 2;
    width_ = codeSize_ + 1;
    previous_ = -1;
    std::fill_n(children_.begin(), row(1 << codeSize_), 0);
    std::fill_n(&children_[row(next_)], 1 << codeSize_, 0);
}

// The code that follows `code` with value v in a string that starts with
// `root`, 0 for none. Beside the dictionary's own codes, the one it is about
// to learn serves: the previous string followed by this string's first
// value.
int LzwEncoder::childOf(int code, std::uint8_t v, std::uint8_t root) const {
    if (code == previous_ && v == root && next_ < kMaxCodes) return next_;
    return children_[row(code) | v];
}

LzwEncoder::Match LzwEncoder::longestMatch(const std::uint8_t* first, const std::uint8_t* second,
                                           std::size_t from, std::size_t count) {
    Match best{first[from], 1, first[from]};
    int branches = 0;
    branches_.clear();
    if (second[from] != first[from]) branches_.push_back({second[from], 1, second[from]});
    branches_.push_back(best);
    while (!branches_.empty()) {
        const Match start = branches_.back();
        branches_.pop_back();
        const std::uint8_t root = start.firstValue;
        int code = start.code;
        std::size_t length = start.length;
        for (;;) {
            if (length > best.length) best = {code, length, root};
            const std::size_t at = from + length;
            if (at == count) break;
            const int one = childOf(code, first[at], root);
            const int other = second[at] != first[at] ? childOf(code, second[at], root) : 0;
            if (one != 0 && other != 0 && branches < kMatchBranches) {
                ++branches;
                branches_.push_back({other, length + 1, root});
            }
            code = one != 0 ? one : other;
            if (code == 0) break;
            ++length;
        }
    }
    return best;
}

void LzwEncoder::put(int code, int width) {
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    bitCount_ += width;
    while (bitCount_ >= 8) {
        out_->push_back(static_cast<std::uint8_t>(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

}  // namespace codedemo
