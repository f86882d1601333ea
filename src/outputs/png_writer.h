// Pictures to PNG files (8-bit RGB, no alpha). Failures throw
// std::runtime_error naming the path and the reason; a file that could not
// be completed is removed.
#pragma once

#include <cstdint>
#include <string>

#include "machine/display.h"

namespace codedemo {

// rgb holds width * height row-major RGB triples.
void writePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb);

void writePng(const std::string& path, const Picture& picture);

}  // namespace codedemo
