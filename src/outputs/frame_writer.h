// The run as numbered PNG files, one per recorded picture, and a concat list
// that gives each its duration, so a video made from them keeps the timing:
//   ffmpeg -f concat -i DIR/frames.ffconcat demo.mp4
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/picture.h"
#include "machine/run_log.h"
#include "outputs/indexed_image.h"
#include "outputs/output_file.h"
#include "outputs/output_folder.h"
#include "outputs/png_writer.h"

namespace codedemo {

struct TimedPicture {
    int n = 0;
    double t = 0;
};

// The folder holds exactly one run's frames: they are written into a
// temporary folder that replaces the earlier run's at the end.
class FrameWriter : public RunObserver {
  public:
    // checkFramesFolder(directory) first; throws WriteError. view makes the
    // stored image of each picture (null: the picture itself, 320x200 with
    // its 16 colours); it must outlive the writer.
    explicit FrameWriter(const std::string& directory, PictureView* view = nullptr);

    // Picture n becomes NNNNNN.png straight away.
    void picture(double t, int n, const Picture& picture) override;
    // Writes frames.ffconcat, whatever the status, and puts the folder in
    // place. Throws WriteError when any file could not be written; the
    // earlier folder then stays as it was.
    void end(double t, int status) override;
    bool failed() const { return failure_.has_value(); }

  private:
    OutputFolder folder_;
    PictureView* view_;
    PngWriter png_;
    std::vector<TimedPicture> written_;
    std::optional<WriteError> failure_;
    bool ended_ = false;
};

// Refuses, before a run, a frames folder that cannot be replaced: one that
// holds anything but an earlier run's frames and list. Throws WriteError.
void checkFramesFolder(const std::string& directory);

// A name that a run leaves in its frames folder.
bool isFramesFile(std::string_view name);

// "000001.png" for picture 1.
std::string frameFileName(int n);

// The concat list: each picture lasts until the next, the last until the
// run's end; the first also covers the run before it, so the durations add
// up to the run's length.
std::string concatList(const std::vector<TimedPicture>& pictures, double endTime);

}  // namespace codedemo
