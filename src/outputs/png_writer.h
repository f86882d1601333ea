// Pictures to PNG files. The display's pictures, and the images recordings
// make of them, are stored as they are held: 8-bit palette images, which
// also say the shape of their pixels on a 4:3 screen (pHYs), so viewers that
// honour it show them as the monitor did. RGB images are stored as 8-bit RGB
// with square pixels. Failures throw WriteError naming the path and the
// reason; a file written by path goes through a temporary and is left only
// when complete.
#pragma once

#include <cstdint>
#include <string>

#include "machine/picture.h"
#include "outputs/indexed_image.h"
#include "outputs/output_file.h"

namespace codedemo {

void writePng(const std::string& path, const Picture& picture);
void writePng(const std::string& path, const IndexedImage& image);
// Into a file the caller commits.
void writePng(OutputFile& file, const IndexedImage& image);

// rgb holds width * height row-major RGB triples.
void writePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
void writePngRgb(OutputFile& file, int width, int height, const std::uint8_t* rgb);

}  // namespace codedemo
