// The format table: found by extension, and each row's defaults fit its own
// constraints.
#include "outputs/recording_format.h"

#include <gtest/gtest.h>

namespace codedemo {
namespace {

TEST(RecordingFormats, FoundByTheirExtensionInAnyCase) {
    const struct {
        const char* extension;
        const RecordingFormatRow* row;
    } cases[] = {
        {".gif", &formatRow(RecordingFormat::Gif)},
        {".GIF", &formatRow(RecordingFormat::Gif)},
        {".WebM", &formatRow(RecordingFormat::WebM)},
        {".mkv", &formatRow(RecordingFormat::Mkv)},
        {".mp4", &formatRow(RecordingFormat::Mp4)},
        {".gi", nullptr},
        {".gifs", nullptr},
        {"gif", nullptr},
        {"", nullptr},
        {".avi", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(formatOfExtension(c.extension), c.row) << c.extension;
}

TEST(RecordingFormats, EachRowsDefaultsFitItsConstraints) {
    for (const RecordingFormatRow& f : recordingFormats()) {
        EXPECT_EQ(&formatRow(f.format), &f) << f.extension;
        if (f.evenSides) {
            EXPECT_EQ(f.defaultSize.width % 2, 0) << f.extension;
            EXPECT_EQ(f.defaultSize.height % 2, 0) << f.extension;
        }
        // A video has a constant rate, within what --record-rate takes; a
        // GIF keeps each picture's own time.
        if (f.codec) {
            ASSERT_TRUE(f.defaultRate) << f.extension;
            EXPECT_GE(*f.defaultRate, 24) << f.extension;
            EXPECT_LE(*f.defaultRate, 70) << f.extension;
        } else {
            EXPECT_FALSE(f.defaultRate) << f.extension;
        }
    }
    EXPECT_EQ(extensionsOf([](const RecordingFormatRow&) { return true; }),
              ".gif, .mp4, .webm or .mkv");
}

}  // namespace
}  // namespace codedemo
