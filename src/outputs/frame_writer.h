// The run as numbered PNG files, one per recorded picture, and a concat list
// that gives each its duration, so a video made from them keeps the timing:
//   ffmpeg -f concat -i DIR/frames.ffconcat demo.mp4
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_file.h"
#include "files/output_folder.h"
#include "machine/picture.h"
#include "machine/run_log.h"
#include "outputs/png_writer.h"
#include "outputs/recorder.h"
#include "pictures/indexed_image.h"

namespace codedemo {

// Picture n stands from `from` until the next one's from.
struct TimedPicture {
    int n = 0;
    double from = 0;
};

// The folder holds exactly one run's frames: they are written into a
// temporary folder that replaces the earlier run's at the end.
class FrameWriter : public Recorder {
  public:
    // checkFramesFolder(directory) first; throws OutputFailure.
    FrameWriter(const std::string& directory, PictureView& view);

    bool failed() const override { return failure_.has_value(); }

  private:
    // Picture n becomes NNNNNN.png straight away.
    void add(double from, int n, const Picture& picture) override;
    // Writes frames.ffconcat and puts the folder in place.
    void finish(double until) override;

    OutputFolder folder_;
    PngWriter png_;
    std::vector<TimedPicture> written_;
    std::optional<OutputFailure> failure_;
};

// Refuses, before a run, a frames folder that cannot be replaced: one that
// holds anything but an earlier run's frames and list. Throws OutputFailure.
void checkFramesFolder(const std::string& directory);

// A name that a run leaves in its frames folder.
bool isFramesFile(std::string_view name);

// "000001.png" for picture 1.
std::string frameFileName(int n);

// The concat list: each picture lasts until the next, the last until the
// run's end.
std::string concatList(const std::vector<TimedPicture>& pictures, double endTime);

}  // namespace codedemo
