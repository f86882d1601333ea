#include "outputs/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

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

// libpng reports errors by longjmp, so nothing with a destructor may live
// in this frame; it returns false with the reason left in the sink.
bool encode(OutputFile* file, int width, int height, const std::uint8_t* rgb, ErrorSink* sink) {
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
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Frames are written by the hundred: the fastest deflate level with
    // the sub filter keeps the demo's flat, few-coloured pictures small
    // at a fraction of the default level's cost.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePngRgb(OutputFile& file, int width, int height, const std::uint8_t* rgb) {
    if (width <= 0 || height <= 0 || rgb == nullptr)
        throwCannotWrite(file.shown(), "empty picture");
    ErrorSink sink;
    const bool encoded = encode(&file, width, height, rgb, &sink);
    file.throwIfFailed();
    if (!encoded) throwCannotWrite(file.shown(), sink.message);
}

void writePngRgb(const std::string& path, int width, int height, const std::uint8_t* rgb) {
    OutputFile file(path);
    writePngRgb(file, width, height, rgb);
    file.commit();
}

void writePng(OutputFile& file, const Picture& picture) {
    auto rgb = std::make_unique<RgbPicture>();
    toRgb(picture, *rgb);
    writePngRgb(file, kScreenWidth, kScreenHeight, rgb->data());
}

void writePng(const std::string& path, const Picture& picture) {
    OutputFile file(path);
    writePng(file, picture);
    file.commit();
}

}  // namespace codedemo
