// Pictures to PNG files (8-bit RGB, no alpha). Failures throw WriteError
// naming the path and the reason; a file written by path goes through a
// temporary and is left only when complete.
#pragma once

#include <cstdint>
#include <string>

#include "machine/display.h"
#include "outputs/output_file.h"

namespace codedemo {

// rgb holds width * height row-major RGB triples.
void writePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb);

void writePng(const std::string& path, const Picture& picture);

// Into a file the caller commits.
void writePngRgb(OutputFile& file, int width, int height, const std::uint8_t* rgb);
void writePng(OutputFile& file, const Picture& picture);

}  // namespace codedemo
