// What the making-of view tells of a run beside its pages: the stage, the
// clock at the last picture, and what the display operations since the
// picture before did, by kind. Kept only by a run that someone shows it
// to: the services tell it each operation, the run's log each picture.
//
// It can also keep the frame under way whole (the display as the last
// picture left it and every operation since), so that a viewer stepping
// through the operations can go back one by replaying the frame's
// operations up to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display.h"
#include "machine/display_operation.h"
#include "machine/run_log.h"

namespace codedemo {

class DrawingRecord : public RunObserver, public OperationObserver {
  public:
    // A run begins on `display` (which outlives it or the next watch): what
    // an earlier run left is forgotten.
    void watch(const Display& display);
    // The display watched; only after watch().
    const Display& display() const { return *display_; }

    void operation(const DisplayOperation& operation) override;
    void stage(double t, std::string_view name) override;
    void picture(double t, int n, const Picture& picture) override;

    // The stage under way ("" before the first).
    const std::string& stageName() const { return stage_; }
    // The last picture's number and time (0 before the first).
    int pictureNumber() const { return pictureNumber_; }
    double pictureTime() const { return pictureTime_; }
    // The operations that made the last picture: those since the one before.
    const OperationCounts& lastFrame() const { return lastFrame_; }
    // Operations made since the last picture, and since the run began.
    const OperationCounts& sinceLastPicture() const { return current_; }
    std::uint64_t operationCount() const { return total_; }
    // The operation made last, and whether there was one.
    const DisplayOperation& lastOperation() const { return last_; }
    bool anyOperation() const { return total_ > 0; }

    // The frame under way is kept from now on, with the display as it
    // stands as its start (or no more is kept).
    void keepFrames(bool keep);
    // The kept frame's operations, in order (empty when none is kept).
    const std::vector<DisplayOperation>& frameOperations() const { return frame_; }
    // The display after the first `count` operations of the kept frame
    // (false when no frame is kept); a replay on a copy of the display as
    // the last picture found it.
    bool displayAfter(std::size_t count, Display& out) const;

  private:
    const Display* display_ = nullptr;
    std::string stage_;
    int pictureNumber_ = 0;
    double pictureTime_ = 0;
    OperationCounts lastFrame_{};
    OperationCounts current_{};
    std::uint64_t total_ = 0;
    DisplayOperation last_;
    bool keep_ = false;
    std::unique_ptr<Display> frameStart_;
    std::vector<DisplayOperation> frame_;
};

}  // namespace codedemo
