#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "files/shown_name.h"
#include "machine/fault.h"

namespace codedemo {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferBytes = 64 * 1024;
// How often a pipe without a reader is tried again.
constexpr auto kReaderPoll = std::chrono::milliseconds(10);

std::string reasonOf(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

std::string hashText(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// A symbolic link to a file is followed, so the link stays and the file it
// names is the one replaced.
std::string followLink(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code error;
    const fs::path real = fs::canonical(target, error);
    return error ? target : real.string();
}

// Devices and pipes are written in place: a rename would replace the node.
bool isSpecialFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace

WriteError::WriteError(const std::string& path, const std::string& reason)
    : std::runtime_error("cannot write " + shownName(path) + ": " + reason) {}

WriteError::WriteError(const std::string& path, int errorNumber)
    : WriteError(path, reasonOf(errorNumber)) {
    errorNumber_ = errorNumber;
}

void throwCannotWrite(const std::string& path, const std::string& reason) {
    throw WriteError(path, reason);
}

void throwCannotWrite(const std::string& path, int errorNumber) {
    throw WriteError(path, errorNumber);
}

std::string hiddenBeside(const std::string& path, std::string_view tag) {
    const fs::path p(path);
    std::string name = p.filename().string();
    // Names are built by appending: GCC 12 sees a false overlap in a
    // short literal + string.
    std::string suffix = ".";
    suffix += tag;
    suffix += '-';
    suffix += std::to_string(::getpid());
    if (1 + name.size() + suffix.size() > NAME_MAX) {
        std::string hash = "~";
        hash += hashText(name);
        std::size_t keep = NAME_MAX - 1 - suffix.size() - hash.size();
        // Whole characters only, for a name that is readable in a listing.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
        name += hash;
    }
    std::string hidden = ".";
    hidden += name;
    hidden += suffix;
    return (p.parent_path() / hidden).string();
}

OutputFile::OutputFile(const std::string& target, InterruptFlag* interrupt)
    : shown_(target), target_(followLink(target)) {
    buffer_.reserve(kBufferBytes);
    openTarget(interrupt);
}

OutputFile::OutputFile(StandardOutput) : shown_(kStandardOutputName) {
    checkStandardOutput();
    fd_ = STDOUT_FILENO;
    way_ = Way::standardOutput;
    buffer_.reserve(kBufferBytes);
}

OutputFile::OutputFile(const std::string& path, InPlace place)
    : shown_(std::move(place.shownAs)), target_(path), writePath_(path), way_(Way::inFolder) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throwCannotWrite(shown_, errno);
    buffer_.reserve(kBufferBytes);
}

void OutputFile::openTarget(InterruptFlag* interrupt) {
    if (isSpecialFile(target_)) {
        way_ = Way::inPlace;
        writePath_ = target_;
        // A pipe opened for writing blocks until someone reads it; asking
        // without blocking, again and again, keeps the wait interruptible.
        for (;;) {
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ >= 0) break;
            if (errno != ENXIO && errno != EINTR) throwCannotWrite(shown_, errno);
            if (interrupt != nullptr && *interrupt != 0) throw ProgramEnd{*interrupt};
            std::this_thread::sleep_for(kReaderPoll);
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            closeFd();
            throwCannotWrite(shown_, error);
        }
        return;
    }
    writePath_ = hiddenBeside(target_, "tmp");
    way_ = Way::temporary;
    // Unnamed until complete, where the file system allows: a run killed
    // outright then leaves nothing behind.
    const fs::path folder = fs::path(target_).parent_path();
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0 && ::access("/proc/self/fd", X_OK) == 0) {
        way_ = Way::unnamedTemporary;
        return;
    }
    if (fd_ >= 0) ::close(fd_);
    for (int attempt = 0;; ++attempt) {
        fd_ = ::open(writePath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        // A name of this process's own, so one left by a killed run that
        // had the same process number.
        if (errno == EEXIST && attempt == 0 && ::unlink(writePath_.c_str()) == 0) continue;
        throwCannotWrite(shown_, errno);
    }
}

OutputFile::~OutputFile() {
    if (!done_) discard();
}

void OutputFile::fail(int errorNumber) {
    if (error_ == 0) error_ = errorNumber != 0 ? errorNumber : EIO;
}

void OutputFile::write(const void* data, std::size_t size) {
    if (error_ != 0 || done_) return;
    if (buffer_.size() + size > kBufferBytes) flushBuffer();
    const char* bytes = static_cast<const char*>(data);
    if (size < kBufferBytes) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return;
    }
    buffer_.assign(bytes, bytes + size);
    flushBuffer();
}

void OutputFile::flushBuffer() {
    std::size_t at = 0;
    while (error_ == 0 && at < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            fail(errno);
        } else if (n == 0) {
            fail(EIO);
        }
    }
    buffer_.clear();
}

// The complete file gets its temporary name (a link cannot replace the
// target; the rename that follows does).
void OutputFile::nameUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0;; ++attempt) {
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, writePath_.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            way_ = Way::temporary;
            return;
        }
        if (errno == EEXIST && attempt == 0 && ::unlink(writePath_.c_str()) == 0) continue;
        fail(errno);
        return;
    }
}

void OutputFile::closeFd() {
    if (fd_ >= 0 && way_ != Way::standardOutput && ::close(fd_) != 0 && errno != EINTR) fail(errno);
    fd_ = -1;
}

void OutputFile::commit() {
    if (done_) return;
    flushBuffer();
    // Data first, then the name: after a power cut the target is the old
    // file or the whole new one.
    if (replacesTarget() && error_ == 0 && ::fsync(fd_) != 0) fail(errno);
    // A file of a folder is synced with the whole folder at its end; its
    // way to the disk starts now, so that the end need not wait for all.
    if (way_ == Way::inFolder && error_ == 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (way_ == Way::unnamedTemporary && error_ == 0) nameUnnamed();
    closeFd();
    if (error_ == 0 && replacesTarget() && std::rename(writePath_.c_str(), target_.c_str()) != 0)
        fail(errno);
    if (error_ != 0) {
        const int error = error_;
        discard();
        throw WriteError(shown_, error);
    }
    if (replacesTarget()) syncFolderOf(target_);
    done_ = true;
}

void OutputFile::discard() {
    if (done_) return;
    const int kept = error_;
    closeFd();
    error_ = kept;
    buffer_.clear();
    if (way_ == Way::temporary) ::unlink(writePath_.c_str());
    done_ = true;
}

// A folder that cannot be synced (some network file systems) has nothing
// better to offer.
void syncFolderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    const int fd =
        ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void probeBeside(const std::string& shown, const std::string& path) {
    const std::string probe = hiddenBeside(path, "probe");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwCannotWrite(shown, errno);
    ::close(fd);
    ::unlink(probe.c_str());
}

// A closed standard output would hand its number to the next file opened,
// and the trace would be written into that file.
void checkStandardOutput() {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) throwCannotWrite(kStandardOutputName, EBADF);
}

void checkWritable(const std::string& path) {
    if (path.empty()) throwCannotWrite(path, ENOENT);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throwCannotWrite(path, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            if (::access(path.c_str(), W_OK) != 0) throwCannotWrite(path, errno);
            return;
        }
    } else if (errno != ENOENT) {
        throwCannotWrite(path, errno);
    }
    probeBeside(path, followLink(path));
}

}  // namespace codedemo
