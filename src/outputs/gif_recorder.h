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

#include "machine/picture.h"
#include "machine/run_log.h"
#include "outputs/indexed_image.h"
#include "outputs/output_file.h"

namespace codedemo {

class GifRecorder : public RunObserver {
  public:
    // Starts the file under a temporary name beside path; throws
    // WriteError when it cannot (and ProgramEnd when interrupted while a
    // pipe at path waits for its reader). view makes the stored image of
    // each picture (null: the picture itself, 320x200 with its 16
    // colours); it must outlive the recorder.
    explicit GifRecorder(const std::string& path, InterruptFlag* interrupt = nullptr,
                         PictureView* view = nullptr);
    // Without end() the temporary file is removed and nothing is left.
    ~GifRecorder() override;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;

    void picture(double t, int n, const Picture& picture) override;
    // Closes the file and moves it into place, whatever the status. A run
    // without pictures gives one black frame. Throws WriteError when
    // writing failed at any point; an earlier file then stays as it was.
    void end(double t, int status) override;
    bool failed() const { return failure_.has_value() || !file_.ok(); }

  private:
    struct Encoder;

    void add(double t, const IndexedImage& image);

    OutputFile file_;
    PictureView* view_;
    std::unique_ptr<Encoder> encoder_;
    std::optional<WriteError> failure_;
    bool ended_ = false;
};

// The logical screen's pixel aspect byte for a stored pixel of this shape:
// (N + 15) / 64 is its width over its height; 0 for a square pixel.
int gifAspectByte(PixelAspect aspect);

}  // namespace codedemo
