// The formats a recording is written in, one row each: what the parser, the
// help, the recorders and the README's check all read, so that a format is
// added in one place (and its writer).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "video/video_codec.h"

namespace codedemo {

enum class RecordingFormat { Gif, Mp4, WebM, Mkv };

// A recording's stored size in pixels.
struct RecordSize {
    int width = 0, height = 0;
    bool operator==(const RecordSize&) const = default;
};

// The display's own pixels: the size of the frames and of the formats that
// keep the pictures as they are.
inline constexpr RecordSize kDisplaySize{320, 200};

struct RecordingFormatRow {
    RecordingFormat format;
    std::string_view extension;  // lower case, with its dot
    std::string_view name;       // as a message names the file's kind
    std::string_view holds;      // as the help says what the file is
    // The video module's codec that writes it; none: the GIF recorder.
    std::optional<VideoCodec> codec;
    RecordSize defaultSize;
    // Colour stored once per 2x2 pixels (4:2:0) needs even sides.
    bool evenSides;
    // The period look needs two rows per picture line in it.
    bool crtNeedsRows;
    // Frames a second when none is asked for; none: the GIF keeps each
    // picture's own time.
    std::optional<int> defaultRate;
    // The most pixels a picture may have, where the encoder's memory grows
    // past 2 GB beyond them; none: any accepted size.
    std::optional<RecordSize> largestSize;
    // Kept as an archive: --checksums writes its frames' checksums beside it.
    bool archive;
};

// Every format, in the order the help and the messages list them.
std::span<const RecordingFormatRow> recordingFormats();
const RecordingFormatRow& formatRow(RecordingFormat format);
// The row whose extension this is, in any case; none for another.
const RecordingFormatRow* formatOfExtension(std::string_view extension);

// The rows that pass `keep`, by their extensions: ".mp4, .webm or .mkv"
// (`last` joins the last two).
std::string extensionsOf(bool (*keep)(const RecordingFormatRow&), std::string_view last = "or");

}  // namespace codedemo
