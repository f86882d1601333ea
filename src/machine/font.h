// The display's 8x8 character set: printable ASCII and the inverted
// question mark of code page 437 (code 168). Every other code is blank.
#pragma once

#include <array>
#include <cstdint>

namespace codedemo {

constexpr int kGlyphSize = 8;
constexpr std::uint8_t kInvertedQuestionMark = 168;

// One byte per pixel row, top row first; bit 7 is the leftmost pixel.
using Glyph = std::array<std::uint8_t, kGlyphSize>;

const Glyph& glyph(std::uint8_t code);

// True for the codes the character set defines (the space included).
bool hasGlyph(std::uint8_t code);

}  // namespace codedemo
