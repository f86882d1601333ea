#include "outputs/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>

#include "outputs/output_file.h"

namespace codedemo {
namespace {

struct ErrorSink {
    char message[256] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    file->write(data, size);
    // The file keeps the system's reason; the encoder only has to stop.
    if (!file->ok()) png_error(png, "write failed");
}

// The file flushes when it is committed.
void onPngFlush(png_structp) {}

// What goes into one file: rows of palette indices (with their palette) or
// of RGB triples.
struct Rows {
    int width = 0, height = 0;
    const std::uint8_t* data = nullptr;
    std::size_t rowBytes = 0;
    bool indexed = false;
    const Rgb* palette = nullptr;
    int paletteSize = 0;
};

// libpng reports errors by longjmp, so nothing with a destructor may live
// in this frame; it returns false with the reason left in the sink.
bool encode(OutputFile* file, const Rows& rows, ErrorSink* sink) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        if (info == nullptr) {
            std::snprintf(sink->message, sizeof sink->message, "out of memory");
        }
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, onPngWrite, onPngFlush);
    const auto width = static_cast<png_uint_32>(rows.width);
    const auto height = static_cast<png_uint_32>(rows.height);
    if (rows.indexed) {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color colours[PNG_MAX_PALETTE_LENGTH];
        for (int i = 0; i < rows.paletteSize; ++i)
            colours[i] = {rows.palette[i].red, rows.palette[i].green, rows.palette[i].blue};
        png_set_PLTE(png, info, colours, rows.paletteSize);
        // The stored pixel's shape, as pixels per unit across and down: a
        // pixel 5 wide and 6 high is 6 per unit across and 5 down.
        const PixelAspect aspect = pixelAspect(rows.width, rows.height);
        png_set_pHYs(png, info, static_cast<png_uint_32>(aspect.height),
                     static_cast<png_uint_32>(aspect.width), PNG_RESOLUTION_UNKNOWN);
        // Frames are written by the hundred. Palette pictures are runs of
        // one value, often the same as the line above: run-length deflate
        // of the differences to the line above keeps them small at a
        // fraction of a full search's cost.
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    } else {
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // The fastest deflate level with the sub filter keeps flat,
        // few-coloured pictures small at a fraction of the default's cost.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, rows.data + y * rows.rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void write(OutputFile& file, const Rows& rows) {
    if (rows.width <= 0 || rows.height <= 0 || rows.data == nullptr)
        throwCannotWrite(file.shown(), "empty picture");
    if (rows.indexed && (rows.palette == nullptr || rows.paletteSize < 1 || rows.paletteSize > 256))
        throwCannotWrite(file.shown(), "a PNG palette holds 1 to 256 colours");
    ErrorSink sink;
    const bool encoded = encode(&file, rows, &sink);
    file.throwIfFailed();
    if (!encoded) throwCannotWrite(file.shown(), sink.message);
}

void writeFile(const std::string& path, const Rows& rows) {
    OutputFile file(path);
    write(file, rows);
    file.commit();
}

Rows rowsOf(const IndexedImage& image) {
    Rows rows{image.width, image.height, image.pixels, static_cast<std::size_t>(image.width)};
    rows.indexed = true;
    rows.palette = image.palette;
    rows.paletteSize = image.paletteSize;
    return rows;
}

Rows rgbRows(int width, int height, const std::uint8_t* rgb) {
    return {width, height, rgb, static_cast<std::size_t>(width) * 3, false, nullptr, 0};
}

}  // namespace

void writePng(OutputFile& file, const IndexedImage& image) {
    write(file, rowsOf(image));
}

void writePng(const std::string& path, const IndexedImage& image) {
    writeFile(path, rowsOf(image));
}

void writePng(const std::string& path, const Picture& picture) {
    writePng(path, imageOf(picture));
}

void writePngRgb(OutputFile& file, int width, int height, const std::uint8_t* rgb) {
    write(file, rgbRows(width, height, rgb));
}

void writePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    writeFile(path, rgbRows(width, height, rgb));
}

}  // namespace codedemo
