// The run as an animated GIF: every recorded picture becomes one frame that
// stands for as long as the picture stood. Each frame holds only the
// smallest rectangle that differs from what the viewer shows before it, and
// is drawn either to stay or to be taken back again (when the picture after
// it is closer to the one before, as the show is to itself around a caption).
// Unchanged pixels are left transparent or given their own colour, whichever
// codes shorter; frames whose colours the first picture's table holds use
// that one table.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "files/output_file.h"
#include "machine/picture.h"
#include "machine/run_log.h"
#include "outputs/recorder.h"
#include "pictures/indexed_image.h"

namespace codedemo {

class GifRecorder : public Recorder {
  public:
    // Starts the file under a temporary name beside path; throws
    // OutputFailure when it cannot (and ProgramEnd when interrupted while a
    // pipe at path waits for its reader).
    GifRecorder(const std::string& path, PictureView& view, InterruptFlag* interrupt = nullptr);
    // Without end() the temporary file is removed and nothing is left.
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    bool failed() const override { return failure_.has_value() || !file_.ok(); }

  private:
    struct Encoder;

    void add(double from, int n, const Picture& picture) override;
    // Closes the file and moves it into place.
    void finish(double until) override;

    OutputFile file_;
    std::unique_ptr<Encoder> encoder_;
    std::optional<OutputFailure> failure_;
};

// The logical screen's pixel aspect byte for a stored pixel of this shape:
// (N + 15) / 64 is its width over its height; 0 for a square pixel.
int gifAspectByte(PixelAspect aspect);

}  // namespace codedemo
