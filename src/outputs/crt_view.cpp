#include "outputs/crt_view.h"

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
      columns_(spreadLines(width, kScreenWidth)),
      edges_(columns_.size(), 0),
      pixels_(static_cast<std::size_t>(width) * height) {
    // Each picture line's rows, top to bottom: shoulder, core, shoulder,
    // then the gap; a line of fewer than five rows has no room for
    // shoulders.
    const std::vector<int> lines = spreadLines(height, kScreenHeight);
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
    for (std::size_t start = 0; start < columns_.size();) {
        std::size_t end = start;
        while (end < columns_.size() && columns_[end] == columns_[start]) ++end;
        const int span = static_cast<int>(end - start);
        if (span >= 3) {
            const int edge = partOf(span);
            for (int i = 0; i < edge; ++i) {
                edges_[start + i] = -1;
                edges_[end - 1 - i] = 1;
            }
        }
        start = end;
    }
}

void CrtView::fillRow(const Picture& picture, const Row& row, std::uint8_t* out) const {
    const std::uint8_t* line = picture.values.data() + row.line * kScreenWidth;
    constexpr int kGlowBase = kGlow * kPaletteRegisterCount;
    if (row.level == kGap) {
        // The gap glows with the brighter of the lines above and below it.
        const std::uint8_t* next = row.line + 1 < kScreenHeight ? line + kScreenWidth : line;
        for (int x = 0; x < width_; ++x) {
            const int above = kGlowBase + line[columns_[x]];
            const int below = kGlowBase + next[columns_[x]];
            out[x] =
                static_cast<std::uint8_t>(brightness_[below] > brightness_[above] ? below : above);
        }
        return;
    }
    const int base = row.level * kPaletteRegisterCount;
    for (int x = 0; x < width_; ++x) {
        const int column = columns_[x];
        int index = base + line[column];
        const int neighbour = column + edges_[x];
        if (edges_[x] != 0 && neighbour >= 0 && neighbour < kScreenWidth) {
            const int glow = kGlowBase + line[neighbour];
            if (brightness_[glow] > brightness_[index]) index = glow;
        }
        out[x] = static_cast<std::uint8_t>(index);
    }
}

IndexedImage CrtView::view(const Picture& picture) {
    for (int level = 0; level < kCrtLevels; ++level)
        for (int value = 0; value < kPaletteRegisterCount; ++value) {
            const int index = level * kPaletteRegisterCount + value;
            palette_[index] = dimmed(picture.colours[value], kIntensity[level]);
            brightness_[index] = brightnessOf(palette_[index]);
        }
    // Rows alike (a line's core, its two shoulders) are made once.
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* out = pixels_.data() + static_cast<std::size_t>(y) * width_;
        int same = -1;
        for (int earlier = y - 1; earlier >= 0 && rows_[earlier].line == rows_[y].line; --earlier)
            if (rows_[earlier].level == rows_[y].level) same = earlier;
        if (same >= 0)
            std::memcpy(out, pixels_.data() + static_cast<std::size_t>(same) * width_, width_);
        else
            fillRow(picture, rows_[y], out);
    }
    return {width_, height_, pixels_.data(), palette_.data(), kCrtLevels * kPaletteRegisterCount};
}

}  // namespace codedemo
