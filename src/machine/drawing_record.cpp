#include "machine/drawing_record.h"

namespace codedemo {

void DrawingRecord::watch(const Display& display) {
    display_ = &display;
    stage_.clear();
    pictureNumber_ = 0;
    pictureTime_ = 0;
    lastFrame_ = {};
    current_ = {};
    total_ = 0;
    last_ = {};
    frameStart_.reset();
    frame_.clear();
}

void DrawingRecord::operation(const DisplayOperation& operation) {
    ++current_[indexOf(operation.kind)];
    ++total_;
    last_ = operation;
    if (frameStart_) frame_.push_back(operation);
}

void DrawingRecord::stage(double, std::string_view name) {
    stage_ = name;
}

void DrawingRecord::picture(double t, int n, const Picture&) {
    pictureNumber_ = n;
    pictureTime_ = t;
    lastFrame_ = current_;
    current_ = {};
    frame_.clear();
    if (!keep_) {
        frameStart_.reset();
        return;
    }
    if (!frameStart_) frameStart_ = std::make_unique<Display>();
    *frameStart_ = *display_;
}

void DrawingRecord::keepFrames(bool keep) {
    keep_ = keep;
    if (!keep) {
        frameStart_.reset();
        frame_.clear();
    } else if (!frameStart_ && display_ != nullptr) {
        // The frame under way is kept from here on.
        frameStart_ = std::make_unique<Display>(*display_);
    }
}

bool DrawingRecord::displayAfter(std::size_t count, Display& out) const {
    if (!frameStart_) return false;
    out = *frameStart_;
    for (std::size_t i = 0; i < count && i < frame_.size(); ++i) replay(out, frame_[i]);
    return true;
}

}  // namespace codedemo
