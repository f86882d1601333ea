#include "outputs/video_recorder.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "machine/picture_sampler.h"

namespace codedemo {

namespace {

// The refresh an instant falls on (pictures come at refreshes; the end
// counts to the nearest).
std::int64_t refreshAt(double t) {
    return ticksAt(t, kRefreshHz);
}

// Loads the video module: the one built beside the program, else the one
// installed with it (found from the program's own folder, so that an
// installed tree works wherever it is moved), else one the system's loader
// finds. Null, with the reason, when there is none.
void* loadVideoModule(std::string& reason) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> names;
    if (!error) {
        names.push_back((program.parent_path() / kVideoModuleName).string());
#ifdef CODEDEMO_MODULE_FROM_PROGRAM
        names.push_back(
            (program.parent_path() / CODEDEMO_MODULE_FROM_PROGRAM / kVideoModuleName).string());
#endif
    }
    names.push_back(kVideoModuleName);
    for (const std::string& name : names) {
        // Never unloaded: the libraries it brings may leave handlers behind.
        if (void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            return module;
        if (reason.empty()) reason = ::dlerror();
    }
    return nullptr;
}

}  // namespace

VideoRecorder::VideoRecorder(const std::string& path, VideoFormat format, PictureView& view,
                             InterruptFlag* interrupt, int mostQueued)
    : Recorder(view),
      file_(path, interrupt),
      module_(nullptr, ::dlclose),
      mostQueued_(std::max(1, mostQueued)) {
    std::string reason;
    module_.reset(loadVideoModule(reason));
    if (!module_) throwCannotWrite(file_.shown(), "no video encoder: " + reason);
    auto make = reinterpret_cast<MakeVideoEncoder>(::dlsym(module_.get(), kMakeVideoEncoderName));
    if (make == nullptr)
        throwCannotWrite(file_.shown(), std::string("no video encoder: ") + ::dlerror());
    const VideoShape shape{format, view.width(), view.height(),
                           pixelAspect(view.width(), view.height())};
    encoder_.reset(make(shape, reason));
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
}

void VideoRecorder::add(double from, int /*n*/, const Picture& picture) {
    const std::int64_t refresh = std::max(refreshAt(from), lastRefresh_ + 1);
    lastRefresh_ = refresh;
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
        queue_.push_back({std::move(copy), refresh});
    }
    changed_.notify_all();
}

void VideoRecorder::finish(double until) {
    const std::int64_t endRefresh = std::max(refreshAt(until), lastRefresh_ + 1);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({nullptr, endRefresh});
    }
    changed_.notify_all();
    thread_.join();
    complete();
}

// The encoding thread: each picture is encoded once the next one (or the
// end) tells how long it stood.
void VideoRecorder::encodeQueued() {
    std::unique_ptr<Picture> pending;
    std::int64_t pendingRefresh = 0;
    for (;;) {
        Queued next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return abandoned_ || !queue_.empty(); });
            if (abandoned_) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (pending && !encoderFailed_) {
            const std::string reason = encoder_->encode(view().view(*pending), pendingRefresh,
                                                        next.refresh - pendingRefresh);
            if (!reason.empty()) {
                failure_ = WriteError(file_.shown(), reason);
                encoderFailed_ = true;
            }
        }
        if (pending) {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(pending));
        }
        changed_.notify_all();
        if (!next.picture) return;
        pending = std::move(next.picture);
        pendingRefresh = next.refresh;
    }
}

void VideoRecorder::complete() {
    if (!failure_) {
        const std::vector<std::uint8_t>* bytes = nullptr;
        const std::string reason = encoder_->finish(bytes);
        if (reason.empty())
            file_.write(bytes->data(), bytes->size());
        else
            failure_ = WriteError(file_.shown(), reason);
    }
    encoder_.reset();
    if (failure_) {
        file_.discard();
        throw *failure_;
    }
    file_.commit();
}

}  // namespace codedemo
