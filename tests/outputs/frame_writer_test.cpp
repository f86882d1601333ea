/*
 * Runs the frame writer against a temporary folder and reads back what it leaves on disk. Small
 * made-up pictures go in one by one with a time and a number, a closing call gives the end time
 * and a status, and the folder is then compared by file names, decoded pixels and the text of the
 * ffconcat list. Several tests start from a folder filled by an earlier run, to pin down when its
 * files are replaced and when they must survive. The last ones call the helpers for the folder
 * check, the file names and the list directly, without a writer.
 */
#include "outputs/frame_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/shown_name.h"
#include "pictures/scaled_view.h"
#include "support/doubled_view.h"
#include "support/file_size_limit.h"
#include "support/read_png.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

using testing::readFile;
using testing::readPng;
using testing::TempDir;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the text
// is on disk when the function returns.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A flat screen of colour 0 with one pixel of colour 1 in the middle. The two colours differ for
// any shade, since 255 - shade never equals a whole-numbered shade: 85 gives a grey of 85 and a
// dot with red 170.
std::unique_ptr<Picture> pictureOf(std::uint8_t shade) {
    auto p = std::make_unique<Picture>();
    p->colours[0] = {shade, shade, shade};
    p->colours[1] = {static_cast<std::uint8_t>(255 - shade), shade, shade};
    p->values[kPixelCount / 2] = 1;
    return p;
}

TEST(FrameWriter, WritesEachPictureAsNumberedPngAndListsItsDuration) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    std::vector<std::unique_ptr<Picture>> pictures;
    // Kept in a vector because the decoded files are compared with these same pictures after the
    // writer is gone.
    for (std::uint8_t shade : {0, 85, 170}) pictures.push_back(pictureOf(shade));
    {
        FrameWriter writer(dir.path(), plain);
        writer.picture(0.0, 1, *pictures[0]);
        writer.picture(3 / 70.0, 2, *pictures[1]);
        writer.picture(0.5, 3, *pictures[2]);
        writer.end(1.25, 0);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"000001.png", "000002.png", "000003.png",
                                                       "frames.ffconcat"}));
    for (int n = 1; n <= 3; ++n) {
        // The picture's own 16 colours, its pixels' shape, and exactly its
        // pixels once decoded.
        const auto png = testing::readPngFile(dir / frameFileName(n));
        ASSERT_TRUE(png.has_value()) << n;
        // Files are numbered from 1 and the vector from 0.
        const Picture& picture = *pictures[n - 1];
        EXPECT_EQ(png->colourType, 3) << n;
        EXPECT_EQ(png->bitDepth, 8) << n;
        EXPECT_EQ(png->palette, std::vector<Rgb>(picture.colours.begin(), picture.colours.end()));
        // Pixels per unit across and down: a pixel 5 wide and 6 high fits 6 times across the
        // length that takes 5 down.
        EXPECT_EQ(png->pixelsPerUnit, (std::array<std::uint32_t, 2>{6, 5})) << n;
        EXPECT_TRUE(png->rgb == testing::rgbOf(imageOf(picture))) << n;
    }
    // A duration is the gap to the next picture's time, and for the last one the gap to the end:
    // 3/70 = 0.042857, 0.5 - 3/70 = 0.457143, 1.25 - 0.5 = 0.75. The last file is named once more,
    // without a duration.
    EXPECT_EQ(readFile(dir / "frames.ffconcat"),
              "ffconcat version 1.0\n"
              "file '000001.png'\nduration 0.042857\n"
              "file '000002.png'\nduration 0.457143\n"
              "file '000003.png'\nduration 0.750000\n"
              "file '000003.png'\n");
}

// Written side by side, many more pictures than the writer holds at once:
// each file is the one picture's, byte for byte as one writer alone makes
// it, and the list keeps their order.
TEST(FrameWriter, PicturesWrittenSideBySideAreEachTheirOwnFile) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    constexpr int kPictures = 300;
    {
        // Each picture passed in the loop is a temporary that dies when the call returns, so the
        // writer must have taken what it needs by then, although the files are written later. The
        // shade is n modulo 256, so neighbouring pictures differ.
        FrameWriter writer(dir.path(), plain);
        for (int n = 1; n <= kPictures; ++n)
            writer.picture(n / 70.0, n, *pictureOf(static_cast<std::uint8_t>(n)));
        writer.end((kPictures + 1) / 70.0, 0);
    }
    // The reference bytes come from a single encoder used in order, so a file that depended on
    // which thread wrote it, or on what was encoded before it, would differ here.
    PngWriter alone;
    std::string expected, listed;
    for (int n = 1; n <= kPictures; ++n) {
        const auto picture = pictureOf(static_cast<std::uint8_t>(n));
        const IndexedImage image = imageOf(*picture);
        const std::vector<std::uint8_t>& bytes =
            alone.encode("", image, pixelAspect(image.width, image.height));
        ASSERT_EQ(readFile(dir / frameFileName(n)), std::string(bytes.begin(), bytes.end())) << n;
        expected += "file '" + frameFileName(n) + "'\n";
    }
    std::istringstream list(readFile(dir / "frames.ffconcat"));
    // Keeps the lines that begin with "file ", which leaves out the header and the durations; the
    // order of the names is what matters here.
    for (std::string line; std::getline(list, line);)
        if (line.rfind("file ", 0) == 0) listed += line + "\n";
    EXPECT_EQ(listed, expected + "file '" + frameFileName(kPictures) + "'\n");
}

TEST(FrameWriter, WritesTheImagesOfAViewOfAnySize) {
    TempDir dir;
    // The expected image comes from a second view object, so it does not lean on whatever the
    // writer's own view holds after use.
    testing::DoubledView view, expected;
    const auto picture = pictureOf(85);
    {
        FrameWriter writer(dir.path(), view);
        writer.picture(0.0, 1, *picture);
        writer.end(0.5, 0);
    }
    const auto png = testing::readPngFile(dir / frameFileName(1));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, testing::DoubledView::kWidth);
    EXPECT_EQ(png->height, testing::DoubledView::kHeight);
    EXPECT_EQ(png->palette.size(), std::size_t{testing::DoubledView::kColours});
    EXPECT_EQ(png->pixelsPerUnit, (std::array<std::uint32_t, 2>{6, 5}));
    EXPECT_TRUE(png->rgb == testing::rgbOf(expected.view(*picture)));
}

// A nonzero status does not change the list: the one picture still gets the time from 0.0 to 0.2.
// The list is read while the writer is alive, so end() itself must have put it in place, not the
// destructor.
TEST(FrameWriter, RunCutShortStillListsWhatWasWritten) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    FrameWriter writer(dir.path(), plain);
    writer.picture(0.0, 1, *pictureOf(0));
    writer.end(0.2, 1);
    EXPECT_EQ(readFile(dir / "frames.ffconcat"),
              "ffconcat version 1.0\nfile '000001.png'\nduration 0.200000\nfile '000001.png'\n");
}

// The constructor has to throw, before a picture is drawn, and the message names the folder as it
// was asked for. Nothing may be created on the way, which the empty listing at the end checks.
TEST(FrameWriter, UnwritableFolderIsRefusedAtTheStart) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    try {
        FrameWriter writer(dir / "missing/frames", plain);
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e),
                  "cannot write " + (dir / "missing/frames") + ": No such file or directory");
    }
    EXPECT_TRUE(dir.entries().empty());
}

// An earlier run's frames, more of them than the new run has, and its list.
void earlierRun(const TempDir& dir) {
    std::filesystem::create_directory(dir / "frames");
    // The contents are plain text rather than PNG data, so a file that survives can be told from a
    // new one by reading it.
    for (int n = 1; n <= 5; ++n) writeText(dir / ("frames/" + frameFileName(n)), "old frame");
    writeText(dir / "frames/frames.ffconcat", "old list");
}

TEST(FrameWriter, FolderHoldsOnlyTheNewRunsFramesOnceItEnds) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    earlierRun(dir);
    {
        FrameWriter writer(dir / "frames", plain);
        writer.picture(0.0, 1, *pictureOf(0));
        writer.picture(0.1, 2, *pictureOf(85));
        // Until the end the earlier run's folder is untouched.
        EXPECT_EQ(readFile(dir / "frames/000005.png"), "old frame");
        writer.end(0.2, 0);
    }
    // The parent folder must hold nothing else, so whatever the writer used while the old folder
    // stood untouched is gone after end().
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"frames"});
    EXPECT_EQ(testing::entriesOf(dir / "frames"),
              (std::vector<std::string>{"000001.png", "000002.png", "frames.ffconcat"}));
    // Decoding proves the file is new, as the earlier run's "old frame" is no PNG.
    EXPECT_NE(readPng(dir / "frames/000001.png"), nullptr);
}

TEST(FrameWriter, FailedWriteKeepsTheEarlierFolderWhole) {
    TempDir dir;
    ScaledView plain(kScreenWidth, kScreenHeight);
    earlierRun(dir);
    {
        // The frames are written by other threads, later: the limit holds
        // for the whole run, and the first frame's failure is the one told.
        FrameWriter writer(dir / "frames", plain);
        // No file may grow past 100 bytes, which makes the frame writes fail with "File too
        // large". Declared after the writer, the limit is lifted before the writer is destroyed.
        testing::FileSizeLimit limit(100);
        writer.picture(0.0, 1, *pictureOf(0));
        writer.picture(0.1, 2, *pictureOf(85));
        try {
            writer.end(0.2, 0);
            ADD_FAILURE() << "no error";
        } catch (const OutputFailure& e) {
            EXPECT_EQ(cannotWrite(e),
                      "cannot write " + (dir / "frames/000001.png") + ": File too large");
        }
        // The writer remembers the failure after end() has thrown it.
        EXPECT_TRUE(writer.failed());
    }
    // Neither a half-written folder beside the old one nor a change inside it is allowed: all five
    // old frames and the old list are still there.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"frames"});
    EXPECT_EQ(testing::entriesOf(dir / "frames"),
              (std::vector<std::string>{"000001.png", "000002.png", "000003.png", "000004.png",
                                        "000005.png", "frames.ffconcat"}));
    EXPECT_EQ(readFile(dir / "frames/000001.png"), "old frame");
    EXPECT_EQ(readFile(dir / "frames/frames.ffconcat"), "old list");
}

TEST(FrameWriter, FolderHoldingOtherFilesIsRefused) {
    TempDir dir;
    earlierRun(dir);
    // A folder with nothing but an earlier run's files passes; the same folder with one foreign
    // file added is refused, and the message names that file.
    EXPECT_NO_THROW(checkFramesFolder(dir / "frames"));
    writeText(dir / "frames/notes.txt", "mine");
    try {
        checkFramesFolder(dir / "frames");
        ADD_FAILURE() << "no error";
    } catch (const OutputFailure& e) {
        EXPECT_EQ(cannotWrite(e), "cannot write " + (dir / "frames") +
                                      ": it holds notes.txt, which is not a frame of a run");
    }
    EXPECT_EQ(readFile(dir / "frames/notes.txt"), "mine");
}

// A frame name is six or more digits followed by a lower-case ".png", so five digits, a letter
// among the digits or a temporary name do not count. The list's name must match exactly.
TEST(FrameWriter, TellsTheNamesARunLeaves) {
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"000001.png", true},
        {"1234567.png", true},
        {"frames.ffconcat", true},
        {"00001.png", false},
        {"000001.PNG", false},
        {"00000a.png", false},
        {".000001.png.tmp-1", false},
        {"notes.txt", false},
        {".png", false},
        {"", false},
        {"frames.ffconcat~", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFramesFile(c.name), c.own) << c.name;
}

TEST(ConcatList, DurationsAddUpToTheRunWithoutDrift) {
    // A thousand pictures at the refresh rate, the first from the run's start.
    std::vector<TimedPicture> pictures;
    // Picture 1 stands from 0 to 4/70 s, the later ones for 1/70 s each, and the last from 1002/70
    // s to the end.
    for (int n = 1; n <= 1000; ++n) pictures.push_back({n, n == 1 ? 0.0 : (n + 2) / 70.0});
    const double endTime = 1003 / 70.0 + 0.0049;
    std::istringstream list(concatList(pictures, endTime));
    std::string word;
    double total = 0;
    int files = 0;
    while (list >> word) {
        if (word == "duration") {
            double d = 0;
            list >> d;
            total += d;
        } else if (word == "file") {
            ++files;
        }
    }
    // One entry for each of the 1000 pictures and one for the repeated last file.
    EXPECT_EQ(files, 1001);
    // A step of 1/70 s written as 0.014286 is about 0.0000003 too long, which would add up to
    // nearly 0.0003 over the run. The tolerance therefore demands that durations are rounded
    // against the running clock.
    EXPECT_NEAR(total, endTime, 1e-6);
    // Without pictures there is no last file to repeat, so the header stands alone.
    EXPECT_EQ(concatList({}, 1.0), "ffconcat version 1.0\n");
}

}  // namespace
}  // namespace codedemo
