// A recording of the run's pictures: the GIF, the frames and the videos.
// They all keep the run's own timing by the same rules, kept here once: the
// recording starts with the run, so the first picture also stands for the
// time before it; each picture stands until the next one comes, the last
// until the run's end; a run that shows no picture is recorded as one
// black picture standing for the whole run.
#pragma once

#include <cstdint>

#include "machine/run_log.h"
#include "pictures/indexed_image.h"

namespace codedemo {

class Recorder : public RunObserver {
  public:
    void picture(double t, int n, const Picture& picture) final;
    // Completes the recording, whatever the status; a second end is
    // ignored. Throws OutputFailure when anything of it failed; an earlier
    // file then stays as it was.
    void end(double t, int status) final;
    // Whether writing failed already, so that nothing after could be kept.
    virtual bool failed() const = 0;

  protected:
    // The view makes the stored image of each picture; it must outlive the
    // recorder.
    explicit Recorder(PictureView& view) : view_(view) {}
    PictureView& view() const { return view_; }

    // Picture n stands from `from` (seconds since the run's start) until
    // the next picture's `from`, or the end's `until`.
    virtual void add(double from, int n, const Picture& picture) = 0;
    // The last picture stands until `until`: the recording is completed.
    virtual void finish(double until) = 0;

  private:
    PictureView& view_;
    bool started_ = false;
    bool ended_ = false;
};

// An instant on a clock of `perSecond` ticks (centiseconds, microseconds,
// refreshes), to the nearest tick, halves to even. Each recording rounds
// every instant against the run's clock rather than each duration on its
// own, so the rounding never adds up over a run.
std::int64_t ticksAt(double seconds, double perSecond);

}  // namespace codedemo
