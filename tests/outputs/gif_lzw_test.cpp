#include "outputs/gif_lzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace codedemo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The smallest GIF around one frame's code stream, width x height pixels
// with a table of 1 << codeSize entries, so that giflib's own decoder reads
// the stream back.
Bytes gifAround(const Bytes& codes, int width, int height, int codeSize) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&](int v) {
        gif.push_back(static_cast<std::uint8_t>(v & 0xFF));
        gif.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    word(width);
    word(height);
    gif.push_back(static_cast<std::uint8_t>(0x80 | (codeSize - 1)));
    gif.push_back(0);
    gif.push_back(0);
    for (int c = 0; c < (1 << codeSize); ++c)
        for (int k = 0; k < 3; ++k) gif.push_back(static_cast<std::uint8_t>(c));
    gif.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    gif.push_back(0);
    gif.push_back(static_cast<std::uint8_t>(codeSize));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        gif.push_back(static_cast<std::uint8_t>(n));
        gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    gif.push_back(0);
    gif.push_back(0x3B);
    return gif;
}

struct Reader {
    const Bytes* bytes;
    std::size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* into, int size) {
    auto& reader = *static_cast<Reader*>(gif->UserData);
    const auto n =
        std::min<std::size_t>(static_cast<std::size_t>(size), reader.bytes->size() - reader.at);
    std::memcpy(into, reader.bytes->data() + reader.at, n);
    reader.at += n;
    return static_cast<int>(n);
}

// The pixels giflib decodes from the code stream; empty (with a failure
// noted) when it refuses it.
Bytes decodeWithGiflib(const Bytes& codes, int width, int height, int codeSize) {
    const Bytes file = gifAround(codes, width, height, codeSize);
    Reader reader{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (gif == nullptr) {
        ADD_FAILURE() << GifErrorString(error);
        return {};
    }
    Bytes pixels;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const GifByteType* raster = gif->SavedImages[0].RasterBits;
        pixels.assign(raster, raster + static_cast<std::size_t>(width) * height);
    } else {
        ADD_FAILURE() << "giflib refuses the stream: " << GifErrorString(gif->Error);
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

Bytes randomValues(std::size_t count, int codeSize, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, (1 << codeSize) - 1);
    Bytes values(count);
    for (auto& v : values) v = static_cast<std::uint8_t>(value(random));
    return values;
}

TEST(LzwEncoder, GiflibDecodesExactlyThePixelsCoded) {
    struct Case {
        const char* what;
        int width, height, codeSize;
        bool runs;  // long runs of one value rather than noise
    };
    const Case cases[] = {
        {"one pixel", 1, 1, 2, false},
        {"noise filling the dictionary many times, smallest codes", 640, 400, 2, false},
        {"noise filling the dictionary many times, widest codes", 640, 400, 8, false},
        {"long runs: long strings, few codes", 1000, 300, 4, true},
    };
    LzwEncoder lzw;
    for (const Case& c : cases) {
        const std::size_t count = static_cast<std::size_t>(c.width) * c.height;
        Bytes values = randomValues(count, c.codeSize, 7);
        if (c.runs)
            for (std::size_t i = 0; i < count; ++i) values[i] = values[i / 5000 * 5000];
        Bytes codes;
        lzw.encode(values.data(), values.data(), count, c.codeSize, codes);
        EXPECT_TRUE(decodeWithGiflib(codes, c.width, c.height, c.codeSize) == values) << c.what;
    }
}

// The codes widen as the dictionary grows, at the moment the decoder
// widens them: a run of every length up to a few widenings decodes.
TEST(LzwEncoder, EveryLengthAcrossTheWideningsDecodes) {
    LzwEncoder lzw;
    Bytes codes;
    for (int codeSize : {2, 3}) {
        const Bytes values = randomValues(1200, codeSize, 11);
        for (int count = 1; count <= 1200; ++count) {
            lzw.encode(values.data(), values.data(), static_cast<std::size_t>(count), codeSize,
                       codes);
            const Bytes decoded = decodeWithGiflib(codes, count, 1, codeSize);
            ASSERT_TRUE(std::equal(decoded.begin(), decoded.end(), values.begin(),
                                   values.begin() + count) &&
                        decoded.size() == static_cast<std::size_t>(count))
                << "code size " << codeSize << ", " << count << " pixels";
        }
    }
}

// A pixel given two ways comes back as one of them, and the choice is used:
// noise that may all be coded as one value codes to almost nothing.
TEST(LzwEncoder, PixelGivenTwoWaysComesBackAsEitherAndTakesTheLongerString) {
    const int width = 320, height = 200, codeSize = 4;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const Bytes noise = randomValues(count, codeSize, 3);
    Bytes otherNoise = randomValues(count, codeSize, 5);
    // Half the pixels have only the one way.
    for (std::size_t i = 0; i < count; i += 2) otherNoise[i] = noise[i];
    const Bytes zeros(count, 0);
    LzwEncoder lzw;
    Bytes noiseOnly;
    lzw.encode(noise.data(), noise.data(), count, codeSize, noiseOnly);
    for (const Bytes* second : {static_cast<const Bytes*>(&otherNoise), &zeros}) {
        Bytes codes;
        lzw.encode(noise.data(), second->data(), count, codeSize, codes);
        const Bytes decoded = decodeWithGiflib(codes, width, height, codeSize);
        ASSERT_EQ(decoded.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(decoded[i] == noise[i] || decoded[i] == (*second)[i]) << "pixel " << i;
        if (second == &zeros) {
            EXPECT_LT(codes.size() * 20, noiseOnly.size());
        }
    }
}

}  // namespace
}  // namespace codedemo
