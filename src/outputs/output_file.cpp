/*
 * Writes go to a hidden sibling of the target, and a rename then puts the finished file in its
 * place. The constructor settles the real target and the path to write, the caller fills that
 * path, and commit() renames it; without a commit the destructor removes it. Devices and pipes
 * skip both the temporary name and the rename. The check functions test beforehand whether a
 * directory takes new files, by creating and removing a probe there.
 */
#include "outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace codedemo {

namespace {

namespace fs = std::filesystem;

// A name beside the target, hidden and unique to this process.
std::string besideTarget(const std::string& target, const char* tag) {
    const fs::path p(target);
    // Appended piece by piece: GCC 12 sees a false overlap in "." + string.
    std::string name = ".";
    // With tag ".tmp-" and process 42, "out/a.gif" becomes "out/.a.gif.tmp-42"; staying in the
    // same directory matters because a rename cannot cross file systems.
    name += p.filename().string();
    name += tag;
    name += std::to_string(::getpid());
    return (p.parent_path() / name).string();
}

// A symbolic link to a file is followed, so the link stays and the file it
// names is the one replaced.
std::string followLink(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code error;
    const fs::path real = fs::canonical(target, error);
    // A dangling link cannot be resolved, so its own path is returned and the rename replaces the
    // link.
    return error ? target : real.string();
}

// Devices and pipes are written in place: a rename would replace the node.
bool isSpecialFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Creates and removes a file at probePath; reports a failure against path.
void probeCreate(const std::string& path, const std::string& probePath) {
    const int fd = ::open(probePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwCannotWrite(path, errno);
    ::close(fd);
    ::unlink(probePath.c_str());
}

}  // namespace

void throwCannotWrite(const std::string& path, const std::string& reason) {
    throw std::runtime_error("cannot write " + (path.empty() ? std::string("''") : path) + ": " +
                             reason);
}

void throwCannotWrite(const std::string& path, int errorNumber) {
    throwCannotWrite(path, std::generic_category().message(errorNumber));
}

// target_ is declared before direct_, so it is already resolved when isSpecialFile() reads it.
OutputFile::OutputFile(const std::string& target)
    : target_(followLink(target)), direct_(isSpecialFile(target_)) {
    writePath_ = direct_ ? target_ : besideTarget(target_, ".tmp-");
}

OutputFile::~OutputFile() {
    if (!done_) discard();
}

void OutputFile::commit() {
    if (done_) return;
    if (!direct_ && std::rename(writePath_.c_str(), target_.c_str()) != 0) {
        // Saved first, since the unlink in discard() may overwrite errno.
        const int error = errno;
        discard();
        throwCannotWrite(target_, error);
    }
    done_ = true;
}

void OutputFile::discard() {
    if (!direct_) ::unlink(writePath_.c_str());
    done_ = true;
}

void writeFileAtomically(const std::string& target, std::string_view contents) {
    OutputFile file(target);
    std::FILE* f = std::fopen(file.writePath().c_str(), "wb");
    if (f == nullptr) throwCannotWrite(target, errno);
    const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    const int writeError = errno;
    // Closing flushes buffered bytes, so a full disk may only show here. A failed write keeps its
    // own earlier errno, and the throw lets the destructor remove the temporary file.
    if (std::fclose(f) != 0 || !written) throwCannotWrite(target, written ? errno : writeError);
    file.commit();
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
    // Reached for a regular file or a missing one. Only the directory is probed, as the rename
    // replaces the file without opening it.
    probeCreate(path, besideTarget(followLink(path), ".probe-"));
}

void checkWritableDir(const std::string& path) {
    if (path.empty()) throwCannotWrite(path, ENOENT);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Creates one level only; errno comes from whichever call failed last.
        if (errno != ENOENT || ::mkdir(path.c_str(), 0777) != 0) throwCannotWrite(path, errno);
    } else if (!S_ISDIR(st.st_mode)) {
        throwCannotWrite(path, ENOTDIR);
    }
    probeCreate(path, (fs::path(path) / (".probe-" + std::to_string(::getpid()))).string());
}

}  // namespace codedemo
