// The run as numbered PNG files, one per recorded picture, and a concat list
// that gives each its duration, so a video made from them keeps the timing:
//   ffmpeg -f concat -i DIR/frames.ffconcat demo.mp4
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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
// temporary folder that replaces the earlier run's at the end. Compressing
// them is most of their cost, and each picture is a file of its own: they
// are compressed and written side by side, by a few threads, while the run
// goes on; each file's bytes are what one thread alone would write.
class FrameWriter : public Recorder {
  public:
    // checkFramesFolder(directory) first; throws OutputFailure.
    FrameWriter(const std::string& directory, PictureView& view);
    ~FrameWriter() override;

    bool failed() const override { return failure_.has_value(); }

  private:
    // A picture's image, copied for a thread to write as its file.
    struct Frame {
        std::string name;
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        std::vector<Rgb> palette;
        bool done = false;
        std::optional<OutputFailure> failure;
    };

    // Picture n becomes NNNNNN.png, soon.
    void add(double from, int n, const Picture& picture) override;
    // Waits for every frame, writes frames.ffconcat and puts the folder in
    // place.
    void finish(double until) override;
    // Takes back the written frames in their order (keeping the first
    // failure), until fewer than `most` are unfinished.
    void retire(std::size_t most);
    void writeFrames();
    // Ends the threads; `finishing`: once each has waited for its files.
    void stop(bool finishing);

    OutputFolder folder_;
    PixelAspect aspect_;  // the stored pixel's shape, the view's
    std::vector<TimedPicture> written_;
    std::optional<OutputFailure> failure_;

    // The frames not yet handed on, in their order; those not yet taken by
    // a thread are also in waiting_. At most mostUnfinished_ at once: the
    // memory stays bounded however slow the disk.
    std::size_t mostUnfinished_ = 1;
    std::mutex mutex_;
    std::mutex makingFile_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Frame>> unfinished_;
    std::deque<Frame*> waiting_;
    std::vector<std::unique_ptr<Frame>> spare_;
    bool failing_ = false;
    bool stopping_ = false;
    // Whether the threads, once stopped, wait for their files' data; the
    // files they waited for, each with 0 or the error number.
    bool finishing_ = false;
    std::vector<std::pair<std::string, int>> settled_;
    std::vector<std::thread> threads_;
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
