#include "outputs/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace codedemo {

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::uint8_t kPaletteType = 3;
constexpr std::uint8_t kFilterUp = 2;
// A long image's data goes out in several chunks.
constexpr std::size_t kLongestChunk = std::size_t{1} << 20;

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk: its length, type and data, and the CRC of type and data.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
              std::size_t size) {
    putWord(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.resize(typeAt + 4 + size);
    std::memcpy(&out[typeAt], type, 4);
    if (size > 0) std::memcpy(&out[typeAt + 4], data, size);
    putWord(out, libdeflate_crc32(0, &out[typeAt], 4 + size));
}

void throwIfEmpty(const std::string& shown, int width, int height, const void* data) {
    if (width <= 0 || height <= 0 || data == nullptr) throw OutputFailure{shown, "empty picture"};
}

}  // namespace

// A compressor kept from file to file, with the buffers of one file.
struct PngWriter::Compressor {
    // Palette pictures are runs of one value, often the same as the line
    // above: the differences to the line above, deflated by the fastest
    // search there is, keep them small at a fraction of zlib's cost.
    Compressor() : fast(libdeflate_alloc_compressor(1)) {}
    ~Compressor() {
        if (fast != nullptr) libdeflate_free_compressor(fast);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // The rows into compressed, as a zlib stream; false when it fails.
    bool compress() {
        if (fast == nullptr) return false;
        compressed.resize(libdeflate_zlib_compress_bound(fast, filtered.size()));
        const std::size_t size = libdeflate_zlib_compress(fast, filtered.data(), filtered.size(),
                                                          compressed.data(), compressed.size());
        compressed.resize(size);
        return size > 0;
    }

    // The filtered rows, each with its filter byte first.
    std::uint8_t* rows(std::size_t rowBytes, int height) {
        filtered.resize((rowBytes + 1) * static_cast<std::size_t>(height));
        return filtered.data();
    }

    // Compresses the rows into the whole file; chunks holds the chunks
    // that go between the header and the data.
    void encode(const std::string& shown, int width, int height, std::uint8_t colourType) {
        if (!compress()) throw outOfMemory(shown);

        file.assign(kSignature, kSignature + sizeof kSignature);
        fields.clear();
        putWord(fields, static_cast<std::uint32_t>(width));
        putWord(fields, static_cast<std::uint32_t>(height));
        // 8 bits, deflate, adaptive filters, not interlaced.
        for (std::uint8_t b :
             {std::uint8_t{8}, colourType, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
            fields.push_back(b);
        putChunk(file, "IHDR", fields.data(), fields.size());
        file.insert(file.end(), chunks.begin(), chunks.end());
        for (std::size_t at = 0; at < compressed.size(); at += kLongestChunk)
            putChunk(file, "IDAT", compressed.data() + at,
                     std::min(kLongestChunk, compressed.size() - at));
        putChunk(file, "IEND", nullptr, 0);
    }

    libdeflate_compressor* fast = nullptr;
    std::vector<std::uint8_t> filtered, compressed, fields, chunks, file;
};

PngWriter::PngWriter() : compressor_(std::make_unique<Compressor>()) {}

PngWriter::~PngWriter() = default;

void PngWriter::write(OutputFile& file, const IndexedImage& image) {
    write(file, image, pixelAspect(image.width, image.height));
}

void PngWriter::write(OutputFile& file, const IndexedImage& image, PixelAspect aspect) {
    const std::vector<std::uint8_t>& bytes = encode(file.shown(), image, aspect);
    file.write(bytes.data(), bytes.size());
    file.throwIfFailed();
}

const std::vector<std::uint8_t>& PngWriter::encode(const std::string& shown,
                                                   const IndexedImage& image, PixelAspect aspect) {
    throwIfEmpty(shown, image.width, image.height, image.pixels);
    if (image.palette == nullptr || image.paletteSize < 1 || image.paletteSize > 256)
        throw OutputFailure{shown, "a PNG palette holds 1 to 256 colours"};
    Compressor& c = *compressor_;
    const auto w = static_cast<std::size_t>(image.width);
    std::uint8_t* out = c.rows(w, image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels + y * w;
        *out++ = kFilterUp;
        if (y == 0) {
            std::memcpy(out, row, w);
        } else {
            const std::uint8_t* above = row - w;
            for (std::size_t x = 0; x < w; ++x)
                out[x] = static_cast<std::uint8_t>(row[x] - above[x]);
        }
        out += w;
    }

    c.chunks.clear();
    c.fields.clear();
    for (int i = 0; i < image.paletteSize; ++i) {
        c.fields.push_back(image.palette[i].red);
        c.fields.push_back(image.palette[i].green);
        c.fields.push_back(image.palette[i].blue);
    }
    putChunk(c.chunks, "PLTE", c.fields.data(), c.fields.size());
    // The stored pixel's shape, as pixels per unit across and down (unit
    // unknown): a pixel 5 wide and 6 high is 6 per unit across and 5 down.
    c.fields.clear();
    putWord(c.fields, static_cast<std::uint32_t>(aspect.height));
    putWord(c.fields, static_cast<std::uint32_t>(aspect.width));
    c.fields.push_back(0);
    putChunk(c.chunks, "pHYs", c.fields.data(), c.fields.size());
    c.encode(shown, image.width, image.height, kPaletteType);
    return c.file;
}

void writePng(const std::string& path, const IndexedImage& image) {
    OutputFile file(path);
    PngWriter().write(file, image);
    file.commit();
}

void writePng(const std::string& path, const Picture& picture) {
    writePng(path, imageOf(picture));
}

}  // namespace codedemo
