// The run as numbered PNG files, one per recorded picture, and a concat list
// that gives each its duration, so a video made from them keeps the timing:
//   ffmpeg -f concat -i DIR/frames.ffconcat demo.mp4
#pragma once

#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/run_log.h"

namespace codedemo {

struct TimedPicture {
    int n = 0;
    double t = 0;
};

class FrameWriter : public RunObserver {
  public:
    // The directory must exist and take new files (checkWritableDir).
    explicit FrameWriter(std::string directory);

    // Picture n becomes DIR/NNNNNN.png straight away.
    void picture(double t, int n, const Picture& picture) override;
    // Writes DIR/frames.ffconcat, whatever the status. Throws
    // std::runtime_error when any file could not be written.
    void end(double t, int status) override;

  private:
    std::string directory_;
    std::vector<TimedPicture> written_;
    std::string failure_;
    bool ended_ = false;
};

// "000001.png" for picture 1.
std::string frameFileName(int n);

// The concat list: each picture lasts until the next, the last until the
// run's end; the first also covers the run before it, so the durations add
// up to the run's length.
std::string concatList(const std::vector<TimedPicture>& pictures, double endTime);

}  // namespace codedemo
