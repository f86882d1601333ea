// The run as a video at a constant rate: each recorded picture is shown
// from the tick nearest its refresh to the next picture's (the last until
// the run's end), and MP4 and WebM store it once a tick, so that players
// that skip pictures after a long frame, tools that drop the last frame's
// length and seeks all see the run as it was; Matroska stores each picture
// once, its block saying how long it stands. At
// the display's own 70 a second the timing is the run's own to the
// refresh. MP4 (H.264) and WebM (VP9) are in the 4:2:0 colour that
// browsers and video sites play; Matroska (FFV1) keeps every pixel's colour
// exactly, for archiving.
//
// The file is written as it is encoded, so memory stays bounded and a full
// disk ends the run at once.
//
// Encoding runs on a thread of its own, behind the run: the pictures wait
// in a queue, so that a window run keeps its pace while the encoder catches
// up between pictures.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/output_file.h"
#include "machine/run_log.h"
#include "outputs/recorder.h"
#include "pictures/indexed_image.h"
#include "video/video_encoder.h"
#include "video/video_module.h"

namespace codedemo {

// The tick of a constant rate (frames a second) nearest a refresh of the
// display, halves to even.
std::int64_t tickOfRefresh(std::int64_t refresh, int rate);

// Where the checksums of a video's frames go: beside it, in FFmpeg's
// framemd5 format.
std::string checksumsPath(const std::string& path);

class VideoRecorder : public Recorder {
  public:
    // Starts the file under a temporary name beside path, with frames the
    // size of the view's images (even sides for the 4:2:0 formats); the view
    // must outlive the recorder. Throws OutputFailure when it cannot (and
    // ProgramEnd when interrupted while a pipe at path waits for its reader).
    // The run waits once `mostQueued` pictures (64 KB each) wait for the
    // encoder. Finishing says so on a terminal once it takes more than a
    // moment, and a signal meanwhile (*signals, a count of them, changes)
    // abandons the file and ends the program at once (ProgramEnd with
    // *interrupt's status). With `checksums` (FFV1 only) each frame's checksum goes to
    // checksumsPath(path) too, written and completed alongside.
    VideoRecorder(const std::string& path, VideoCodec codec, int rate, PictureView& view,
                  InterruptFlag* interrupt = nullptr, int mostQueued = 16, bool checksums = false,
                  InterruptFlag* signals = nullptr);
    // Without end() nothing is left, and an earlier file stays as it was.
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    bool failed() const override;

  private:
    struct Queued {
        std::unique_ptr<Picture> picture;  // none (and no image): the end
        // A view that reads the machine is made at once: its image instead.
        std::unique_ptr<HeldIndexedImage> image;
        std::int64_t tick = 0;  // when it starts, in ticks of the rate
        bool isEnd() const { return !picture && !image; }
    };

    // Waits only when the encoder has fallen far behind.
    void add(double from, int n, const Picture& picture) override;
    // Encodes what is left, closes the file and moves it into place.
    void finish(double until) override;
    void encodeQueued();
    // Waits for the encoder to complete the file; true when abandoned.
    bool awaitFinished();
    void complete();
    // A file the encoder writes itself: the target's temporary, or, where
    // the target cannot go back (a device, a pipe), a scratch file copied
    // there once complete.
    struct EncoderFile {
        EncoderFile(const std::string& path, InterruptFlag* interrupt);
        ~EncoderFile();
        EncoderFile(const EncoderFile&) = delete;
        EncoderFile& operator=(const EncoderFile&) = delete;
        int descriptor() const { return scratch >= 0 ? scratch : file.rereadableDescriptor(); }
        // Copies the scratch file, if any, into place; the failure, if any.
        VideoFailure copyScratch();
        OutputFile file;
        int scratch = -1;
    };

    EncoderFile video_;
    OutputFile& file_ = video_.file;
    std::optional<EncoderFile> checksums_;
    std::optional<VideoModule> module_;  // outlives the encoder it made
    std::unique_ptr<VideoEncoder> encoder_;
    // The encoder's, kept by its thread.
    VideoFailure failure_;
    int rate_;
    std::int64_t lastTick_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::vector<std::unique_ptr<Picture>> spare_;
    int mostQueued_;
    int pictures_ = 0;  // copies made, queued, being encoded or spare
    bool abandoned_ = false;
    bool finished_ = false;  // the encoder completed the file, or failed
    InterruptFlag* interrupt_;
    InterruptFlag* signals_;
    std::thread thread_;
};

}  // namespace codedemo
