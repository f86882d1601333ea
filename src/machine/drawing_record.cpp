#include "machine/drawing_record.h"

#include <utility>

namespace codedemo {

void DrawingRecord::watch(const Display& display) {
    display_ = &display;
    now_ = {};
    history_.clear();
    historyBytes_ = 0;
    // Nothing has been shown yet: the monitor is as dark as it started.
    if (keep_) {
        *shown_ = Picture{};
        beginStretch(*shown_);
    }
}

void DrawingRecord::operation(const DisplayOperation& operation) {
    ++now_.current[indexOf(operation.kind)];
    ++now_.total;
    now_.last = operation;
    if (history_.empty()) return;
    keep(operation);
    // A stretch holds its reserved room, so that its events are never
    // copied as it grows: within a long frame (the opening's backdrop) the
    // next begins after an operation, with the picture shown last.
    if (++history_.back().operations >= kStretchOperations) beginStretch(*shown_);
}

void DrawingRecord::stage(double t, std::string_view name) {
    now_.stage = name;
    if (!history_.empty()) keep(StageMark{t, now_.stage});
}

void DrawingRecord::picture(double t, int n, const Picture& picture) {
    now_.pictureNumber = n;
    now_.pictureTime = t;
    now_.lastFrame = now_.current;
    now_.current = {};
    if (!keep_) return;
    *shown_ = picture;
    if (history_.empty() || history_.back().pictures >= kStretchPictures) {
        beginStretch(picture);
        return;
    }
    keep(PictureMark{t, n});
    ++history_.back().pictures;
}

void DrawingRecord::keepHistory(bool keep, const Picture& monitor) {
    keep_ = keep;
    if (!keep) {
        history_.clear();
        historyBytes_ = 0;
        shown_.reset();
        return;
    }
    if (!shown_) shown_ = std::make_unique<Picture>(monitor);
    if (history_.empty() && display_ != nullptr) beginStretch(monitor);
}

void DrawingRecord::beginStretch(const Picture& monitor) {
    Stretch& begun = history_.emplace_back();
    // Its whole room at once: the events are never copied (a copy of
    // megabytes between two waits would make the second late).
    begun.events.reserve(kStretchOperations + kStretchPictures);
    begun.display = std::make_unique<Display>(*display_);
    begun.state = now_;
    begun.monitor = monitor;
    historyBytes_ += bytesOf(begun);
    while (history_.size() > 1 && historyBytes_ > kHistoryBytes) {
        historyBytes_ -= bytesOf(history_.front());
        history_.pop_front();
    }
}

void DrawingRecord::keep(Event event) {
    Stretch& stretch = history_.back();
    historyBytes_ -= bytesOf(stretch);
    stretch.events.push_back(std::move(event));
    historyBytes_ += bytesOf(stretch);
}

std::size_t DrawingRecord::bytesOf(const Stretch& stretch) {
    return sizeof(Display) + sizeof(Stretch) + stretch.events.capacity() * sizeof(Event);
}

std::uint64_t DrawingRecord::earliestMoment() const {
    return history_.empty() ? now_.total : history_.front().state.total;
}

bool DrawingRecord::replayMoment(std::uint64_t count, DrawnMoment& out) const {
    if (history_.empty() || count < earliestMoment() || count > now_.total) return false;
    // The stretch that holds the operation: the last one begun before it
    // was made, or the first when the moment is its start.
    auto from = history_.begin();
    for (auto s = history_.begin(); s != history_.end(); ++s)
        if (s->state.total < count) from = s;
    out.display = *from->display;
    out.record.watch(out.display);
    out.record.now_ = from->state;
    out.monitor = from->monitor;
    DrawingRecord& record = out.record;
    for (const Event& event : from->events) {
        if (record.now_.total == count) break;
        if (const auto* operation = std::get_if<DisplayOperation>(&event)) {
            replay(out.display, *operation);
            record.operation(*operation);
        } else if (const auto* mark = std::get_if<PictureMark>(&event)) {
            out.display.visiblePicture(out.monitor);
            record.picture(mark->t, mark->n, out.monitor);
        } else if (const auto* mark = std::get_if<StageMark>(&event)) {
            record.stage(mark->t, mark->name);
        }
    }
    return true;
}

}  // namespace codedemo
