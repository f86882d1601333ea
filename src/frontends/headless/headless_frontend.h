// The headless frontend's time and input: a virtual clock that moves only
// when the program waits (or, with a work cost, when it draws), and key
// presses from a script of times.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <vector>

#include "machine/frontend.h"
#include "machine/picture_sampler.h"

namespace codedemo {

struct HeadlessOptions {
    double startTimeOfDay = 43200.0;  // seconds since midnight
    double workCostSeconds = 0.0;     // added per drawing call
    std::vector<double> keyTimes;     // seconds after the start, ascending
};

class HeadlessFrontend : public Frontend {
  public:
    HeadlessFrontend(const HeadlessOptions& options, PictureSampler& sampler);

    double now() override { return t_; }
    double startTimeOfDay() const override { return options_.startTimeOfDay; }
    void workDone() override;
    void waitUntil(double t) override;
    bool takeKey() override;
    bool waitForKey() override;

    std::size_t keysTaken() const { return nextKey_; }

  private:
    void advanceTo(double t);
    void updateKeyDue();

    HeadlessOptions options_;
    PictureSampler& sampler_;
    double t_ = 0.0;
    std::size_t nextKey_ = 0;
};

}  // namespace codedemo
