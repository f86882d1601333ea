// The run as an animated GIF: every recorded picture becomes one frame that
// stands for as long as the picture stood. Frames carry only the rectangle
// that changed, with unchanged pixels transparent, and each has its own
// exact colour table, so the file stays small and the colours stay true.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/run_log.h"
#include "outputs/output_file.h"

struct GifFileType;

namespace codedemo {

class GifRecorder : public RunObserver {
  public:
    // Starts the file under a temporary name beside path; throws
    // WriteError when it cannot (and ProgramEnd when interrupted while a
    // pipe at path waits for its reader).
    explicit GifRecorder(const std::string& path, InterruptFlag* interrupt = nullptr);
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
    struct Area {
        int left, top, width, height;
    };

    void emitPending(long long untilCentiseconds);
    Area changedArea(const RgbPicture& picture) const;
    void putFrame(const RgbPicture& picture, const Area& area, int delayCentiseconds);
    std::uint8_t indexOf(std::uint32_t rgb);
    std::uint8_t nearestIndex(std::uint32_t rgb) const;
    void check(int gifResult);
    void noteFailure(const char* gifReason);
    void closeGif();

    OutputFile file_;
    GifFileType* gif_ = nullptr;
    std::optional<WriteError> failure_;

    // What a viewer shows after the frames written so far.
    std::unique_ptr<RgbPicture> canvas_;
    bool haveCanvas_ = false;
    // The latest picture: written once the next one (or the end) tells how
    // long it stood.
    std::unique_ptr<RgbPicture> pending_;
    bool havePending_ = false;
    long long pendingCentiseconds_ = 0;
    bool ended_ = false;

    // Per-frame scratch, allocated once.
    std::vector<std::uint8_t> indices_;
    std::vector<std::uint32_t> colours_;
    // Colour to table index for the frame being built: open addressing, the
    // entries of earlier frames told apart by their stamp.
    struct Slot {
        std::uint32_t rgb = 0;
        std::uint32_t stamp = 0;
        std::uint8_t index = 0;
    };
    std::vector<Slot> slots_;
    std::uint32_t stamp_ = 0;
};

}  // namespace codedemo
