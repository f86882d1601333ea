/*
 * Finds the first pair of outputs where writing one would overwrite the other. Each target is
 * turned into an Identity once, and the pairs are then compared on those alone, in list order.
 * Identity and name share an index, so a clash found between identities can be reported with the
 * options the user wrote.
 */
#include "files/output_targets.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "files/shown_name.h"

namespace codedemo {

namespace {

namespace fs = std::filesystem;

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool nullDevice = false;
    std::string resolved;  // absolute, links and dots resolved
};

Identity identify(const OutputTarget& target) {
    Identity id;
    struct stat st {};
    const bool found = target.standardOutput ? ::fstat(STDOUT_FILENO, &st) == 0
                                             : ::stat(target.path.c_str(), &st) == 0;
    if (found) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.nullDevice = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    }
    std::error_code error;
    if (target.standardOutput) {
        // Where standard output is redirected to a file, that file.
        const fs::path redirected = fs::read_symlink("/proc/self/fd/1", error);
        // A pipe's link reads like pipe:[123], which is no absolute path, so the fixed name stands
        // in.
        id.resolved = !error && redirected.is_absolute() ? redirected.string() : "/dev/stdout";
        return id;
    }
    fs::path path = fs::weakly_canonical(fs::absolute(target.path, error), error);
    // A trailing slash leaves no file name: /a/out/ becomes /a/out, so both spellings compare
    // equal.
    if (!path.has_filename()) path = path.parent_path();
    id.resolved = error ? target.path : path.string();
    return id;
}

bool sameFile(const Identity& a, const Identity& b) {
    // Once both exist the paths no longer count, so hard links match too.
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode && !a.nullDevice;
    return a.resolved == b.resolved;
}

// The character after the folder's path must be a slash: /a/out holds /a/out/1.gif but not
// /a/output.gif. Only the root already ends in one. Equal paths are not inside.
bool inside(const Identity& file, const Identity& folder) {
    return file.resolved.size() > folder.resolved.size() &&
           file.resolved.compare(0, folder.resolved.size(), folder.resolved) == 0 &&
           (folder.resolved.back() == '/' || file.resolved[folder.resolved.size()] == '/');
}

std::string named(const OutputTarget& t) {
    return t.option + " " + shownName(t.path);
}

}  // namespace

std::optional<std::string> sameFileClash(const std::vector<OutputTarget>& targets) {
    std::vector<Identity> ids;
    for (const auto& t : targets) ids.push_back(identify(t));
    for (std::size_t i = 0; i < targets.size(); ++i) {
        for (std::size_t j = i + 1; j < targets.size(); ++j) {
            if (sameFile(ids[i], ids[j]))
                return named(targets[i]) + " and " + named(targets[j]) + " name the same file";
            // Either of the two may be the folder, so both orders are tried.
            for (auto [file, folder] : {std::pair{i, j}, std::pair{j, i}})
                if (targets[folder].folder && inside(ids[file], ids[folder]))
                    return named(targets[file]) + " lies inside the folder of " +
                           named(targets[folder]);
        }
    }
    return std::nullopt;
}

}  // namespace codedemo
