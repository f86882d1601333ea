#include "outputs/video_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
    if (fd < 0) throwCannotWrite(shown, errno);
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

VideoRecorder::VideoRecorder(const std::string& path, VideoCodec codec, int rate, PictureView& view,
                             InterruptFlag* interrupt, int mostQueued)
    : Recorder(view), file_(path, interrupt), rate_(rate), mostQueued_(std::max(1, mostQueued)) {
    std::string reason;
    module_ = VideoModule::load(reason);
    if (!module_) throwCannotWrite(file_.shown(), reason);
    int descriptor = file_.rereadableDescriptor();
    if (descriptor < 0) descriptor = scratch_ = scratchFile(file_.shown());
    const VideoShape shape{codec, view.width(), view.height(), view.aspect(), rate_, descriptor};
    encoder_ = module_->encoder(shape, reason);
    if (!encoder_) throwCannotWrite(file_.shown(), reason);
    thread_ = std::thread([this] { encodeQueued(); });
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
    if (scratch_ >= 0) ::close(scratch_);
}

void VideoRecorder::add(double from, int /*n*/, const Picture& picture) {
    const std::int64_t tick = tickOfRefresh(refreshAt(from), rate_);
    lastTick_ = std::max(lastTick_, tick);
    if (view().readsMachine()) {
        auto image = std::make_unique<HeldIndexedImage>();
        image->assign(view().view(picture));
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pictures_ < mostQueued_; });
            ++pictures_;
            queue_.push_back({nullptr, std::move(image), tick});
        }
        changed_.notify_all();
        return;
    }
    std::unique_ptr<Picture> copy;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !spare_.empty() || pictures_ < mostQueued_; });
        if (!spare_.empty()) {
            copy = std::move(spare_.back());
            spare_.pop_back();
        } else {
            ++pictures_;
        }
    }
    if (!copy) copy = std::make_unique<Picture>();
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
    thread_.join();
    complete();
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
        if ((pending || pendingImage) && !encoderFailed_ && next.tick > pendingTick) {
            const IndexedImage image = pending ? view().view(*pending) : pendingImage->image();
            const std::string reason =
                encoder_->encode(image, pendingTick, next.tick - pendingTick);
            if (!reason.empty()) {
                failure_ = WriteError(file_.shown(), reason);
                encoderFailed_ = true;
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
        if (next.isEnd()) return;
        pending = std::move(next.picture);
        pendingImage = std::move(next.image);
        pendingTick = next.tick;
    }
}

void VideoRecorder::complete() {
    if (!failure_) {
        const std::string reason = encoder_->finish();
        if (!reason.empty()) failure_ = WriteError(file_.shown(), reason);
    }
    encoder_.reset();
    if (scratch_ >= 0) {
        if (!failure_) copyScratch();
        ::close(scratch_);
        scratch_ = -1;
    }
    if (failure_) {
        file_.discard();
        throw *failure_;
    }
    file_.commit();
}

void VideoRecorder::copyScratch() {
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(scratch_, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure_ = WriteError(file_.shown(), errno);
            return;
        }
        if (n == 0 || !file_.ok()) return;
        file_.write(buffer.data(), static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace codedemo
