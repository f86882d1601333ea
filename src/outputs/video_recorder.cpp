#include "outputs/video_recorder.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "machine/picture_sampler.h"

namespace codedemo {

namespace {

// The refresh an instant falls on (pictures come at refreshes).
std::int64_t refreshAt(double t) {
    return ticksAt(t, kRefreshHz);
}

// What is wrong with the ELF file at path for this program to load it, or
// nothing. A file cut short (an interrupted copy or install) would be
// mapped all the same, and the loader would die of a bus error on the
// first page past its end, so its size is checked against what its own
// headers say it holds.
std::string elfProblem(const std::string& path, int machine) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::generic_category().message(errno);
    struct stat file {};
    ElfW(Ehdr) header{};
    std::string problem;
    const auto readAt = [&](void* to, std::size_t size, off_t at) {
        return ::pread(fd, to, size, at) == static_cast<ssize_t>(size);
    };
    if (::fstat(fd, &file) != 0) {
        problem = std::generic_category().message(errno);
    } else if (!readAt(&header, sizeof header, 0) ||
               std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        problem = "not a library";
    } else if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
               header.e_type != ET_DYN || header.e_machine != machine ||
               header.e_phentsize != sizeof(ElfW(Phdr))) {
        problem = "a library for another system";
    } else {
        const auto size = static_cast<std::uint64_t>(file.st_size);
        std::uint64_t needed = std::max<std::uint64_t>(
            header.e_phoff + std::uint64_t{header.e_phnum} * header.e_phentsize,
            header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize);
        for (int i = 0; needed <= size && i < header.e_phnum; ++i) {
            ElfW(Phdr) segment{};
            if (!readAt(&segment, sizeof segment,
                        static_cast<off_t>(header.e_phoff + i * sizeof segment)))
                needed = size + 1;
            else if (segment.p_type == PT_LOAD)
                needed = std::max<std::uint64_t>(needed, segment.p_offset + segment.p_filesz);
        }
        if (needed > size) problem = "cut short";
    }
    ::close(fd);
    return problem;
}

// The processor the program itself is built for, as its ELF header says.
int programMachine(const std::filesystem::path& program) {
    ElfW(Ehdr) header{};
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return EM_NONE;
    const bool read = ::pread(fd, &header, sizeof header, 0) == sizeof header;
    ::close(fd);
    return read ? header.e_machine : EM_NONE;
}

// The video module: the one built beside the program, else the one
// installed with it (found from the program's own folder, so that an
// installed tree works wherever it is moved), else one the system's loader
// finds. Null, with the reason, when there is none, or when the one found
// is damaged or of another build.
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
    std::string name = kVideoModuleName;
    for (const std::string& candidate : names) {
        if (!std::filesystem::exists(candidate, error)) continue;
        name = candidate;
        if (const std::string problem = elfProblem(name, programMachine(program));
            !problem.empty()) {
            reason = "--record of a video needs the video encoder " + name +
                     ", which is damaged (" + problem + ")";
            return nullptr;
        }
        break;
    }
    // Never unloaded: the libraries it brings may leave handlers behind.
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        reason = std::string("no video encoder: ") + ::dlerror();
        return nullptr;
    }
    auto version = reinterpret_cast<VideoModuleVersion>(::dlsym(module, kVideoModuleVersionName));
    if (version == nullptr || version() != kVideoModuleVersion) {
        reason = "--record of a video needs the video encoder " + name +
                 ", which is of another build of the program";
        return nullptr;
    }
    return module;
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

VideoRecorder::VideoRecorder(const std::string& path, VideoFormat format, int rate,
                             PictureView& view, InterruptFlag* interrupt, int mostQueued)
    : Recorder(view),
      file_(path, interrupt),
      module_(nullptr, ::dlclose),
      rate_(rate),
      mostQueued_(std::max(1, mostQueued)) {
    std::string reason;
    module_.reset(loadVideoModule(reason));
    if (!module_) throwCannotWrite(file_.shown(), reason);
    auto make = reinterpret_cast<MakeVideoEncoder>(::dlsym(module_.get(), kMakeVideoEncoderName));
    if (make == nullptr)
        throwCannotWrite(file_.shown(), std::string("no video encoder: ") + ::dlerror());
    int descriptor = file_.rereadableDescriptor();
    if (descriptor < 0) descriptor = scratch_ = scratchFile(file_.shown());
    const VideoShape shape{format,        view.width(),
                           view.height(), pixelAspect(view.width(), view.height()),
                           rate_,         descriptor};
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
    encoder_.reset();
    if (scratch_ >= 0) ::close(scratch_);
}

void VideoRecorder::add(double from, int /*n*/, const Picture& picture) {
    const std::int64_t tick = tickOfRefresh(refreshAt(from), rate_);
    lastTick_ = std::max(lastTick_, tick);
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
        queue_.push_back({std::move(copy), tick});
    }
    changed_.notify_all();
}

void VideoRecorder::finish(double until) {
    const std::int64_t endTick = std::max(ticksAt(until, rate_), lastTick_ + 1);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({nullptr, endTick});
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
        if (pending && !encoderFailed_ && next.tick > pendingTick) {
            const std::string reason =
                encoder_->encode(view().view(*pending), pendingTick, next.tick - pendingTick);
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
