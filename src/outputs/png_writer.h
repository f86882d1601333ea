// Pictures to PNG files. The display's pictures, and the images recordings
// make of them, are stored as they are held: 8-bit palette images, which
// also say the shape of their pixels on a 4:3 screen (pHYs), so viewers that
// honour it show them as the monitor did. Failures throw OutputFailure naming the path and the
// reason; a file written by path goes through a temporary and is left only
// when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "machine/picture.h"
#include "pictures/indexed_image.h"

namespace codedemo {

// Writes PNG files one after another into files the caller commits,
// keeping its compressor and buffers from one to the next: a run writes
// them by the hundred.
class PngWriter {
  public:
    PngWriter();
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Stored pixels of the shape `aspect` (by default those of an image that
    // fills a 4:3 screen).
    void write(OutputFile& file, const IndexedImage& image);
    void write(OutputFile& file, const IndexedImage& image, PixelAspect aspect);
    // The whole file's bytes, valid until the next call; failures are
    // reported against `shown`.
    const std::vector<std::uint8_t>& encode(const std::string& shown, const IndexedImage& image,
                                            PixelAspect aspect);

  private:
    struct Compressor;
    std::unique_ptr<Compressor> compressor_;
};

void writePng(const std::string& path, const Picture& picture);
void writePng(const std::string& path, const IndexedImage& image);

}  // namespace codedemo
