#include "outputs/recording_format.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "files/shown_name.h"
#include "machine/picture_sampler.h"

namespace codedemo {

namespace {

// Each display pixel a block 5 wide and 6 high: crisp, and 4:3 with square
// pixels, the size browsers and video sites play well.
constexpr RecordSize kShareSize{1600, 1200};
// FFmpeg's FFV1 encoder zeroes a buffer for its worst-case frame, 148
// bytes a pixel, before each frame: 1.6 GB at this many pixels.
constexpr RecordSize kLargestLossless{3840, 2880};
// The display's own refresh, and the nearest rate every player keeps up with.
constexpr int kDisplayRate = static_cast<int>(kRefreshHz);
constexpr int kCommonRate = 60;

constexpr RecordingFormatRow kFormats[] = {
    {RecordingFormat::Gif, ".gif", "a GIF", "an animated GIF", std::nullopt, kDisplaySize, false,
     true, std::nullopt, std::nullopt, false},
    {RecordingFormat::Mp4, ".mp4", "an MP4 video", "an H.264 video", VideoCodec::H264, kShareSize,
     true, true, kCommonRate, std::nullopt, false},
    {RecordingFormat::WebM, ".webm", "a WebM video", "a VP9 video", VideoCodec::Vp9, kShareSize,
     true, true, kCommonRate, std::nullopt, false},
    {RecordingFormat::Mkv, ".mkv", "a Matroska video", "a lossless FFV1 video", VideoCodec::Ffv1,
     kDisplaySize, false, true, kDisplayRate, kLargestLossless, true},
};

// A switch rather than a search, so that a format without a row does not
// build.
constexpr std::size_t rowIndex(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::Gif:
            return 0;
        case RecordingFormat::Mp4:
            return 1;
        case RecordingFormat::WebM:
            return 2;
        case RecordingFormat::Mkv:
            return 3;
    }
    return 0;
}

constexpr bool rowsInOrder() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (rowIndex(kFormats[i].format) != i) return false;
    return true;
}
static_assert(rowsInOrder(), "each format's row stands at its index");

constexpr bool videosHaveRates() {
    for (const RecordingFormatRow& row : kFormats)
        if (row.codec && !row.defaultRate) return false;
    return true;
}
static_assert(videosHaveRates(), "a video's rate is constant, so each video format has one");

}  // namespace

std::span<const RecordingFormatRow> recordingFormats() {
    return kFormats;
}

const RecordingFormatRow& formatRow(RecordingFormat format) {
    return kFormats[rowIndex(format)];
}

const RecordingFormatRow* formatOfExtension(std::string_view extension) {
    const auto sameLetters = [&](const RecordingFormatRow& row) {
        return std::equal(
            extension.begin(), extension.end(), row.extension.begin(), row.extension.end(),
            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    const auto* row = std::find_if(std::begin(kFormats), std::end(kFormats), sameLetters);
    return row == std::end(kFormats) ? nullptr : row;
}

std::string extensionsOf(bool (*keep)(const RecordingFormatRow&), std::string_view last) {
    std::vector<std::string_view> kept;
    for (const RecordingFormatRow& row : kFormats)
        if (keep(row)) kept.push_back(row.extension);
    return listed(kept, last);
}

}  // namespace codedemo
