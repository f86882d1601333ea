#include "files/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/output_file.h"

namespace codedemo {

namespace {

namespace fs = std::filesystem;

// The folder itself, with links and "." or ".." resolved: the temporary
// goes beside the real folder, and a link to it stays a link.
std::string resolvedFolder(const std::string& target) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(target, error), error);
    if (error) return target;
    if (!path.has_filename()) path = path.parent_path();
    return path.string();
}

// Removes the files a run left in folder, then the folder if nothing else
// is in it (a file put there during the run is not the program's to drop).
void removeOwn(const std::string& folder, const OwnName& ownName) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (ownName(it->path().filename().string())) fs::remove(it->path(), error);
    ::rmdir(folder.c_str());
}

// Waits until the data of the file at path is written out; 0 or the
// error number.
int waitForDataOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    const int error = ::sync_file_range(fd, 0, 0, kWriteAndWait) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

// The same for every file in folder but those settled already: the first
// failure's error number, or 0.
int waitForData(const std::string& folder, const std::unordered_set<std::string>& settled) {
    std::error_code error;
    int failure = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (settled.contains(it->path().filename().string())) continue;
        const int fileError = waitForDataOf(it->path().string());
        if (failure == 0) failure = fileError;
    }
    return error ? error.value() : failure;
}

bool exchangeUnsupported(int errorNumber) {
    return errorNumber == EINVAL || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
}

}  // namespace

void checkReplaceableFolder(const std::string& target, const OwnName& ownName,
                            std::string_view ownKind) {
    if (target.empty()) throwCannotWrite(target, ENOENT);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throwCannotWrite(target, ENOTDIR);
        std::error_code error;
        for (fs::directory_iterator it(target, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if (!ownName(name) || it->is_directory(typeError))
                throw OutputFailure{target,
                                    "it holds " + name + ", which is not " + std::string(ownKind)};
        }
        if (error) throwCannotWrite(target, error.value());
    } else if (errno != ENOENT) {
        throwCannotWrite(target, errno);
    }
    probeBeside(target, resolvedFolder(target));
}

OutputFolder::OutputFolder(const std::string& target, OwnName ownName)
    : shown_(target),
      target_(resolvedFolder(target)),
      temporary_(hiddenBeside(target_, "tmp")),
      ownName_(std::move(ownName)) {
    if (::mkdir(temporary_.c_str(), 0777) == 0) return;
    // The name is this process's own: one left by a killed run that had
    // the same process number.
    std::error_code ignored;
    if (errno == EEXIST && fs::remove_all(temporary_, ignored) != static_cast<std::uintmax_t>(-1) &&
        ::mkdir(temporary_.c_str(), 0777) == 0)
        return;
    throwCannotWrite(shown_, errno);
}

OutputFolder::~OutputFolder() {
    if (!done_) discard();
}

std::string OutputFolder::writePath(const std::string& name) const {
    return (fs::path(temporary_) / name).string();
}

std::string OutputFolder::shownPath(const std::string& name) const {
    return (fs::path(shown_) / name).string();
}

void OutputFolder::written(const std::string& name) {
    if (!previous_.empty() && syncError_ == 0) syncError_ = waitForDataOf(writePath(previous_));
    previous_ = name;
}

int OutputFolder::waitFor(const std::string& name) const {
    return waitForDataOf(writePath(name));
}

void OutputFolder::settled(const std::string& name) {
    settled_.insert(name);
}

void OutputFolder::commit() {
    if (done_) return;
    auto fail = [this](int errorNumber) {
        discard();
        throwCannotWrite(shown_, errorNumber);
    };
    // Every file on disk before the folder takes the target's name. Each
    // file's data was sent on its way as it was written; here it is waited
    // for, file by file, and one sync of the folder then commits what the
    // file system knows about all of them (a sync per file would cost a
    // journal commit each, a sync of the whole file system would wait for
    // every other program's writes too).
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno);
    int syncError = syncError_ != 0 ? syncError_ : waitForData(temporary_, settled_);
    if (::fsync(fd) != 0 && syncError == 0) syncError = errno;
    ::close(fd);
    if (syncError != 0) fail(syncError);

    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        if (errno != ENOENT) fail(errno);
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    } else if (!S_ISDIR(st.st_mode)) {
        fail(ENOTDIR);
    } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                           RENAME_EXCHANGE) == 0) {
        // The earlier folder now has the temporary name.
        removeOwn(temporary_, ownName_);
    } else if (!exchangeUnsupported(errno)) {
        fail(errno);
    } else {
        // Without an exchange, two renames: the earlier folder is kept
        // under a hidden name between them.
        const std::string earlier = hiddenBeside(target_, "old");
        if (std::rename(target_.c_str(), earlier.c_str()) != 0) fail(errno);
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            std::rename(earlier.c_str(), target_.c_str());
            fail(error);
        }
        removeOwn(earlier, ownName_);
    }
    syncFolderOf(target_);
    done_ = true;
}

void OutputFolder::discard() {
    if (done_) return;
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);
    done_ = true;
}

}  // namespace codedemo
