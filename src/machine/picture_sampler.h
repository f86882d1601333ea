// The monitor's refresh: 70 times a second of emulated time the visible
// picture is looked at, and each time it differs from the last recorded
// one it becomes the next picture of the run.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/display.h"
#include "machine/run_log.h"

namespace codedemo {

constexpr double kRefreshHz = 70.0;

class PictureSampler {
  public:
    PictureSampler(const Display& display, RunObserver& log);

    // Emulated time has moved from `from` to `to` with the display
    // unchanged: look at it at each refresh instant in [from, to).
    void observe(double from, double to);
    // The run ends at t: a run that never reached a refresh still records
    // the picture it left, so every run has at least one picture.
    void finish(double t);

    int pictureCount() const { return count_; }
    // The last picture recorded (black before the first one).
    const Picture& lastPicture() const { return *last_; }

  private:
    void look(double t);

    const Display& display_;
    RunObserver& log_;
    std::unique_ptr<Picture> last_;
    std::uint64_t lastGeneration_ = ~std::uint64_t{0};
    int count_ = 0;
};

}  // namespace codedemo
