#include "outputs/video_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "machine/fault.h"
#include "machine/picture_sampler.h"
#include "video/video_module.h"

namespace codedemo {

namespace {

// The refresh an instant falls on (pictures come at refreshes).
std::int64_t refreshAt(double t) {
    return ticksAt(t, kRefreshHz);
}

// A device or a pipe cannot go back: the video is built in an unnamed file
// of the temporary folder and copied there once complete.
int scratchFile(const std::string& shown) {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = std::string(folder) + "/codedemo-video.XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw failureOf(shown, errno);
    ::unlink(name.c_str());
    return fd;
}

}  // namespace

// Each picture on the tick of the rate nearest its refresh, halves to even.
std::int64_t tickOfRefresh(std::int64_t refresh, int rate) {
    const std::int64_t scaled = refresh * rate;
    const auto refreshes = static_cast<std::int64_t>(kRefreshHz);
    std::int64_t tick = scaled / refreshes;
    const std::int64_t twice = 2 * (scaled % refreshes);
    if (twice > refreshes || (twice == refreshes && tick % 2 != 0)) ++tick;
    return tick;
}

std::string checksumsPath(const std::string& path) {
    return path + ".framemd5";
}

VideoRecorder::EncoderFile::EncoderFile(const std::string& path, InterruptFlag* interrupt)
    : file(path, interrupt) {
    if (file.rereadableDescriptor() < 0) scratch = scratchFile(file.shown());
}

VideoRecorder::EncoderFile::~EncoderFile() {
    if (scratch >= 0) ::close(scratch);
}

VideoFailure VideoRecorder::EncoderFile::copyScratch() {
    if (scratch < 0) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    VideoFailure failure;
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(scratch, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = failureOf(file.shown(), errno);
        if (n <= 0 || !file.ok()) break;
        file.write(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
    ::close(scratch);
    scratch = -1;
    return failure;
}

VideoRecorder::VideoRecorder(const std::string& path, VideoCodec codec, int rate, PictureView& view,
                             InterruptFlag* interrupt, int mostQueued, bool checksums,
                             InterruptFlag* signals)
    : Recorder(view),
      video_(path, interrupt),
      rate_(rate),
      mostQueued_(std::max(1, mostQueued)),
      interrupt_(interrupt),
      signals_(signals) {
    std::string reason;
    module_ = VideoModule::load(reason);
    if (!module_) throw OutputFailure{file_.shown(), reason};
    if (checksums) checksums_.emplace(checksumsPath(path), interrupt);
    VideoShape shape{file_.shown(), codec, view.width(),       view.height(),
                     view.aspect(), rate_, video_.descriptor()};
    if (checksums_) shape.checksums = checksums_->descriptor();
    OutputFailure failure;
    encoder_ = module_->encoder(shape, failure);
    if (!encoder_) throw failure;
    try {
        thread_ = std::thread([this] { encodeQueued(); });
    } catch (const std::system_error& e) {
        // Under a memory limit, no room for the thread's stack.
        throw outOfMemory(file_.shown(), e.what());
    }
}

VideoRecorder::~VideoRecorder() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    encoder_.reset();
}

void VideoRecorder::add(double from, int /*n*/, const Picture& picture) {
    const std::int64_t tick = tickOfRefresh(refreshAt(from), rate_);
    lastTick_ = std::max(lastTick_, tick);
    if (view().readsMachine()) {
        auto image = std::make_unique<HeldIndexedImage>();
        image->assign(view().view(picture));
        {
            std::unique_lock lock(mutex_);
            while (pictures_ >= mostQueued_ && !(interrupt_ != nullptr && *interrupt_ != 0))
                changed_.wait_for(lock, std::chrono::milliseconds(20));
            ++pictures_;
            queue_.push_back({nullptr, std::move(image), tick});
        }
        changed_.notify_all();
        return;
    }
    std::unique_ptr<Picture> copy;
    {
        std::unique_lock lock(mutex_);
        // Once the run is interrupted it ends within a few pictures, which
        // wait beyond the bound rather than hold the end up in silence
        // (finish() says what it waits for).
        while (spare_.empty() && pictures_ >= mostQueued_ &&
               !(interrupt_ != nullptr && *interrupt_ != 0))
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        } else {
            ++pictures_;
        }
    }
    if (!copy) {
        try {
            copy = std::make_unique<Picture>();
        } catch (const std::bad_alloc&) {
            // The recording cannot be kept whole: it fails, and the run ends.
            std::lock_guard lock(mutex_);
            --pictures_;
            if (!failure_) failure_ = outOfMemory(file_.shown(), "no room for a picture's copy");
            return;
        }
    }
    *copy = picture;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(copy), nullptr, tick});
    }
    changed_.notify_all();
}

void VideoRecorder::finish(double until) {
    const std::int64_t endTick = std::max(ticksAt(until, rate_), lastTick_ + 1);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({nullptr, nullptr, endTick});
    }
    changed_.notify_all();
    const bool abandoned = awaitFinished();
    thread_.join();
    if (abandoned) {
        encoder_.reset();
        file_.discard();
        if (checksums_) checksums_->file.discard();
        throw ProgramEnd{interrupt_ != nullptr && *interrupt_ != 0 ? *interrupt_ : 128 + SIGINT};
    }
    complete();
}

// Pictures still queued (a window run's, or a WebM's stretches under way)
// can take seconds: the terminal is told what the program waits for, and
// a signal then ends the wait.
bool VideoRecorder::awaitFinished() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kMoment = std::chrono::milliseconds(500);
    const Clock::time_point start = Clock::now();
    const std::sig_atomic_t signalsBefore = signals_ != nullptr ? *signals_ : 0;
    bool said = false;
    std::unique_lock lock(mutex_);
    while (!finished_) {
        changed_.wait_for(lock, std::chrono::milliseconds(20));
        if (finished_) break;
        if (!said && Clock::now() - start >= kMoment && ::isatty(STDERR_FILENO)) {
            // Straight to the descriptor: the video module keeps what is
            // printed through stderr from its loading on.
            const std::string line = "codedemo: finishing " + file_.shown() + "\u2026\n";
            if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
                // Nobody to tell.
            }
            said = true;
        }
        if (signals_ != nullptr && *signals_ != signalsBefore) {
            lock.unlock();
            encoder_->abandon();
            return true;
        }
    }
    return false;
}

// The encoding thread: each picture is encoded once the next one (or the
// end) tells how long it stood; one that the next replaces on the same tick
// (at a rate below the display's) is never shown.
void VideoRecorder::encodeQueued() {
    std::unique_ptr<Picture> pending;
    std::unique_ptr<HeldIndexedImage> pendingImage;
    std::int64_t pendingTick = 0;
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return abandoned_ || !queue_.empty(); });
            if (abandoned_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if ((pending || pendingImage) && !failed() && next.tick > pendingTick) {
            const IndexedImage image = pending ? view().view(*pending) : pendingImage->image();
            VideoFailure failure = encoder_->encode(image, pendingTick, next.tick - pendingTick);
            if (failure) {
                std::lock_guard lock(mutex_);
                failure_ = std::move(failure);
            }
        }
        if (pending) {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(pending));
        }
        if (pendingImage) {
            std::lock_guard lock(mutex_);
            pendingImage.reset();
            --pictures_;
        }
        changed_.notify_all();
        if (next.isEnd()) {
            VideoFailure failure;
            if (!failed()) failure = encoder_->finish();
            {
                std::lock_guard lock(mutex_);
                if (failure && !failure_) failure_ = std::move(failure);
                finished_ = true;
            }
            changed_.notify_all();
            return;
        }
        pending = std::move(next.picture);
        pendingImage = std::move(next.image);
        pendingTick = next.tick;
    }
}

bool VideoRecorder::failed() const {
    std::lock_guard lock(mutex_);
    return failure_.has_value() || !file_.ok() || (checksums_ && !checksums_->file.ok());
}

// Once the encoding thread is over: the failure is this thread's alone.
void VideoRecorder::complete() {
    encoder_.reset();
    for (EncoderFile* done : {&video_, checksums_ ? &*checksums_ : nullptr}) {
        if (done == nullptr) continue;
        if (failure_) {
            done->file.discard();
            continue;
        }
        failure_ = done->copyScratch();
        if (failure_) done->file.discard();
    }
    if (failure_) {
        if (checksums_) checksums_->file.discard();
        throw *failure_;
    }
    file_.commit();
    if (checksums_) checksums_->file.commit();
}

}  // namespace codedemo
