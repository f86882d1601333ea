#include "outputs/frame_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

namespace codedemo {

namespace {

long long microseconds(double t) {
    return ticksAt(t, 1e6);
}

// Needs us >= 0, since a negative remainder would print its own minus sign; 1500000 gives
// "1.500000".
std::string seconds(long long us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

constexpr const char* kListName = "frames.ffconcat";
// Threads enough for the pictures of a run at the pace it makes them (573
// in milliseconds), as many as the machine has beside the run's own;
// images held at once at most this many bytes (and eight per thread),
// so that the largest sizes take a few threads with few images each.
constexpr unsigned kMostThreads = 8;
constexpr std::size_t kMostHeldBytes = std::size_t{32} << 20;
constexpr const char* kFramesKind = "a frame of a run";

std::string fileLine(int n) {
    return "file '" + frameFileName(n) + "'\n";
}

}  // namespace

std::string frameFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", n);
    return name;
}

std::string concatList(const std::vector<TimedPicture>& pictures, double endTime) {
    std::string list = "ffconcat version 1.0\n";
    long long from = pictures.empty() ? 0 : microseconds(pictures.front().from);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double until = i + 1 < pictures.size() ? pictures[i + 1].from : endTime;
        // Subtracting times already in whole microseconds makes the durations add up to the full
        // span, without drift. The max turns a time that runs backwards into a zero duration.
        const long long to = std::max(from, microseconds(until));
        list += fileLine(pictures[i].n);
        list += "duration " + seconds(to - from) + "\n";
        from = to;
    }
    // The demuxer only honours the last duration when another entry follows.
    if (!pictures.empty()) list += fileLine(pictures.back().n);
    return list;
}

bool isFramesFile(std::string_view name) {
    if (name == kListName) return true;
    // Clamped so that a name under four characters gives 0 instead of wrapping round.
    // "1000000.png" gives 7 and passes, as %06d only sets a least width.
    const std::size_t digits = name.size() - std::min(name.size(), std::size_t{4});
    if (digits < 6 || name.substr(digits) != ".png") return false;
    return std::all_of(name.begin(), name.begin() + digits,
                       [](char c) { return c >= '0' && c <= '9'; });
}

void checkFramesFolder(const std::string& directory) {
    checkReplaceableFolder(directory, isFramesFile, kFramesKind);
}

FrameWriter::FrameWriter(const std::string& directory, PictureView& view)
    : Recorder(view), folder_(directory, isFramesFile), aspect_(view.aspect()) {
    const std::size_t imageBytes =
        std::max<std::size_t>(1, std::size_t(view.width()) * std::size_t(view.height()));
    const unsigned others = std::max(2u, std::thread::hardware_concurrency()) - 1;
    const unsigned threads = std::min(
        {kMostThreads, others, unsigned(std::max<std::size_t>(1, kMostHeldBytes / imageBytes))});
    mostUnfinished_ = std::clamp<std::size_t>(kMostHeldBytes / imageBytes, threads, 8 * threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { writeFrames(); });
}

FrameWriter::~FrameWriter() {
    stop(false);
}

void FrameWriter::stop(bool finishing) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        finishing_ = finishing;
        waiting_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

// Each thread keeps its own compressor and buffers from file to file. A
// file's data starts on its way to the disk as it is written, and is
// waited for once the run's pictures are all written, by each thread for
// its own files: the disk is kept busy, and nobody waits for it but at the
// end, side by side.
void FrameWriter::writeFrames() {
    PngWriter png;
    std::vector<std::string> mine;
    for (;;) {
        Frame* frame = nullptr;
        bool skip = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) break;
            frame = waiting_.front();
            waiting_.pop_front();
            skip = failing_;
        }
        // Nothing after a failure is kept: the folder is discarded.
        if (!skip) {
            try {
                const std::string shown = folder_.shownPath(frame->name);
                const std::vector<std::uint8_t>& bytes =
                    png.encode(shown,
                               {frame->width, frame->height, frame->pixels.data(),
                                frame->palette.data(), int(frame->palette.size())},
                               aspect_);
                // One file made at a time: threads adding names to one
                // folder side by side only wait for each other in the
                // kernel.
                std::optional<OutputFile> file;
                {
                    std::lock_guard making(makingFile_);
                    file.emplace(folder_.writePath(frame->name), OutputFile::InPlace{shown});
                }
                file->write(bytes.data(), bytes.size());
                file->commit();
                mine.push_back(frame->name);
            } catch (const OutputFailure& error) {
                frame->failure = error;
            } catch (const std::bad_alloc&) {
                frame->failure = outOfMemory(folder_.shownPath(frame->name));
            }
        }
        {
            std::lock_guard lock(mutex_);
            frame->done = true;
            failing_ = failing_ || frame->failure.has_value();
        }
        changed_.notify_all();
    }
    bool wait = false;
    {
        std::lock_guard lock(mutex_);
        wait = finishing_ && !failing_;
    }
    if (!wait) return;
    std::vector<std::pair<std::string, int>> settled;
    for (std::string& name : mine) {
        const int error = folder_.waitFor(name);
        settled.emplace_back(std::move(name), error);
    }
    std::lock_guard lock(mutex_);
    settled_.insert(settled_.end(), settled.begin(), settled.end());
}

void FrameWriter::retire(std::size_t most) {
    for (;;) {
        std::unique_ptr<Frame> frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return unfinished_.size() < most || unfinished_.front()->done; });
            if (unfinished_.empty() || !unfinished_.front()->done) return;
            frame = std::move(unfinished_.front());
            unfinished_.pop_front();
        }
        if (frame->failure && !failure_) failure_ = frame->failure;
        frame->failure.reset();
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(frame));
    }
}

void FrameWriter::add(double from, int n, const Picture& picture) {
    retire(mostUnfinished_);
    if (failure_) return;
    std::unique_ptr<Frame> frame;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            frame = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!frame) frame = std::make_unique<Frame>();
    const IndexedImage image = view().view(picture);
    frame->name = frameFileName(n);
    frame->width = image.width;
    frame->height = image.height;
    const std::size_t size = std::size_t(std::max(0, image.width)) * std::max(0, image.height);
    frame->pixels.assign(image.pixels, image.pixels + (image.pixels != nullptr ? size : 0));
    frame->palette.assign(image.palette,
                          image.palette + (image.palette != nullptr ? image.paletteSize : 0));
    frame->done = false;
    written_.push_back({n, from});
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(frame.get());
        unfinished_.push_back(std::move(frame));
    }
    changed_.notify_all();
}

void FrameWriter::finish(double until) {
    retire(1);
    stop(true);
    for (const auto& [name, error] : settled_) {
        if (error != 0 && !failure_) failure_ = failureOf(folder_.shownPath(name), error);
        if (error == 0) folder_.settled(name);
    }
    if (failure_) {
        folder_.discard();
        throw *failure_;
    }
    OutputFile list(folder_.writePath(kListName),
                    OutputFile::InPlace{folder_.shownPath(kListName)});
    list.write(concatList(written_, until));
    list.commit();
    folder_.commit();
}

}  // namespace codedemo
