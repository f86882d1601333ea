#include "pictures/crt_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace codedemo {

namespace {

// The beam's intensity across a line: its core, its shoulders, and the
// glow that lights the gap and a dark pixel's edge beside a lit one.
constexpr int kCore = 0, kShoulder = 1, kGlow = 2;
constexpr std::array<double, kCrtLevels> kIntensity{1.0, 0.8, 0.35};

// How many output rows (or columns) one part of a line's profile takes
// when the line spans `span` of them: a sixth, at least one.
int partOf(int span) {
    return std::max(1, static_cast<int>(std::nearbyint(span / 6.0)));
}

Rgb dimmed(const Rgb& c, double intensity) {
    auto channel = [intensity](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::nearbyint(v * intensity));
    };
    return {channel(c.red), channel(c.green), channel(c.blue)};
}

// Perceived brightness, in integer weights so that equal colours compare
// equal on every machine.
int brightnessOf(const Rgb& c) {
    return 299 * c.red + 587 * c.green + 114 * c.blue;
}

// Checked before any buffer is sized by it.
int fittingWidth(int width, int height) {
    if (!crtFits(width, height))
        throw std::invalid_argument("the period look needs an image at least 1x" +
                                    std::to_string(kCrtLeastHeight) + ", not " +
                                    std::to_string(width) + "x" + std::to_string(height));
    return width;
}

}  // namespace

CrtView::CrtView(int width, int height)
    : width_(fittingWidth(width, height)),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * height) {
    // Each picture line's rows, top to bottom: shoulder, core, shoulder,
    // then the gap; a line of fewer than five rows has no room for
    // shoulders.
    const std::vector<int> lines = spreadLines(height, kScreenHeight);
    const std::vector<int> columns = spreadLines(width, kScreenWidth);
    rows_.reserve(lines.size());
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = start;
        while (end < lines.size() && lines[end] == lines[start]) ++end;
        const int span = static_cast<int>(end - start);
        const int gap = partOf(span);
        const int lit = span - gap;
        const int shoulder = lit >= 4 ? partOf(span) : 0;
        for (int i = 0; i < span; ++i) {
            int level = kGap;
            if (i < lit) level = (i < shoulder || i >= lit - shoulder) ? kShoulder : kCore;
            rows_.push_back({lines[start], level});
        }
        start = end;
    }
    // A pixel three or more columns wide has edges that its brighter
    // neighbours may glow into; a narrower one is all edge and stays as it is.
    picks_.resize(columns.size());
    for (std::size_t start = 0; start < columns.size();) {
        std::size_t end = start;
        while (end < columns.size() && columns[end] == columns[start]) ++end;
        const int span = static_cast<int>(end - start);
        const int edge = span >= 3 ? partOf(span) : 0;
        for (int i = 0; i < span; ++i) {
            const int choice = i < edge ? 0 : i >= span - edge ? 2 : 1;
            picks_[start + i] = static_cast<std::uint16_t>(kChoices * columns[start] + choice);
        }
        start = end;
    }
}

// Each picture pixel's three choices (left edge, inside, right edge) are
// made once; the output columns then only pick among them.
void CrtView::fillRow(const Picture& picture, const Row& row, std::uint8_t* out) const {
    const std::uint8_t* line = picture.values.data() + row.line * kScreenWidth;
    constexpr int kGlowBase = kGlow * kPaletteRegisterCount;
    auto brighter = [this](int a, int b) { return brightness_[b] > brightness_[a] ? b : a; };
    std::array<std::uint8_t, kChoices * kScreenWidth> choices;
    if (row.level == kGap) {
        // The gap glows with the brighter of the lines above and below it.
        const std::uint8_t* next = row.line + 1 < kScreenHeight ? line + kScreenWidth : line;
        for (int c = 0; c < kScreenWidth; ++c) {
            const auto index =
                static_cast<std::uint8_t>(brighter(kGlowBase + line[c], kGlowBase + next[c]));
            choices[kChoices * c] = choices[kChoices * c + 1] = choices[kChoices * c + 2] = index;
        }
    } else {
        const int base = row.level * kPaletteRegisterCount;
        for (int c = 0; c < kScreenWidth; ++c) {
            const int index = base + line[c];
            const int left = c > 0 ? brighter(index, kGlowBase + line[c - 1]) : index;
            const int right =
                c + 1 < kScreenWidth ? brighter(index, kGlowBase + line[c + 1]) : index;
            choices[kChoices * c] = static_cast<std::uint8_t>(left);
            choices[kChoices * c + 1] = static_cast<std::uint8_t>(index);
            choices[kChoices * c + 2] = static_cast<std::uint8_t>(right);
        }
    }
    for (int x = 0; x < width_; ++x) out[x] = choices[picks_[x]];
}

IndexedImage CrtView::view(const Picture& picture) {
    // Only the rows of lines that changed since the last picture are made
    // again (a line's gap also when the line below it changed); a new
    // palette changes them all.
    const bool newColours = !drawn_ || picture.colours != last_.colours;
    if (newColours)
        for (int level = 0; level < kCrtLevels; ++level)
            for (int value = 0; value < kPaletteRegisterCount; ++value) {
                const int index = level * kPaletteRegisterCount + value;
                palette_[index] = dimmed(picture.colours[value], kIntensity[level]);
                brightness_[index] = brightnessOf(palette_[index]);
            }
    std::array<bool, kScreenHeight + 1> changed{};
    for (int line = 0; line < kScreenHeight; ++line) {
        const std::size_t at = static_cast<std::size_t>(line) * kScreenWidth;
        changed[line] = newColours || std::memcmp(picture.values.data() + at,
                                                  last_.values.data() + at, kScreenWidth) != 0;
    }
    // Rows alike (a line's core, its two shoulders) are made once.
    for (int y = 0; y < height_; ++y) {
        const Row& row = rows_[y];
        if (!changed[row.line] && !(row.level == kGap && changed[row.line + 1])) continue;
        std::uint8_t* out = pixels_.data() + static_cast<std::size_t>(y) * width_;
        int same = -1;
        for (int earlier = y - 1; earlier >= 0 && rows_[earlier].line == row.line; --earlier)
            if (rows_[earlier].level == row.level) same = earlier;
        if (same >= 0)
            std::memcpy(out, pixels_.data() + static_cast<std::size_t>(same) * width_, width_);
        else
            fillRow(picture, row, out);
    }
    last_ = picture;
    drawn_ = true;
    return {width_, height_, pixels_.data(), palette_.data(), kCrtLevels * kPaletteRegisterCount};
}

}  // namespace codedemo
