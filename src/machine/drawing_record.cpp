#include "machine/drawing_record.h"

#include <utility>

namespace codedemo {

void DrawingRecord::watch(const Display& display) {
    display_ = &display;
    now_ = {};
    history_.clear();
    historyBytes_ = 0;
    // Nothing has been shown yet: the monitor is as dark as it started.
    if (keep_) beginStretch(Picture{});
}

void DrawingRecord::operation(const DisplayOperation& operation) {
    ++now_.current[indexOf(operation.kind)];
    ++now_.total;
    now_.last = operation;
    if (history_.empty()) return;
    keep(operation);
    ++history_.back().operations;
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
    if (history_.empty() || history_.back().operations >= kStretchOperations ||
        history_.back().pictures >= kStretchPictures) {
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
    } else if (history_.empty() && display_ != nullptr) {
        beginStretch(monitor);
    }
}

void DrawingRecord::beginStretch(const Picture& monitor) {
    if (!history_.empty()) {
        // Closed: it grows no more, so one closed by its pictures, with
        // fewer operations, gives back the room they did not take.
        Stretch& closed = history_.back();
        if (closed.events.capacity() - closed.events.size() > closed.events.capacity() / 4) {
            historyBytes_ -= bytesOf(closed);
            closed.events.shrink_to_fit();
            historyBytes_ += bytesOf(closed);
        }
    }
    Stretch& begun = history_.emplace_back();
    // Reserved whole, so that it is not copied as it grows, between waits.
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
