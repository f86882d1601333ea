/*
 * Checks that an output reaches its target whole or not at all, and that the checks made before
 * writing refuse with the system's own reason. Except for the device test, the tests work in a
 * TempDir and usually end by listing it, which shows both the result and anything left behind.
 * Refusals go through messageOf, which turns the thrown error into text to compare.
 */
#include "outputs/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace codedemo {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives "" when the check does not throw. No expected message is empty, so a refusal that fails to
// come shows up as a mismatch. An exception of another type passes through and fails the test.
std::string messageOf(void (*check)(const std::string&), const std::string& path) {
    try {
        check(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(OutputFile, IsWrittenBesideTheTargetAndCommittedByRename) {
    TempDir dir;
    const std::string target = dir / "demo.gif";
    writeText(target, "old");
    {
        // The inner scope destroys the OutputFile before the directory is listed, so the listing
        // also covers what its destructor does.
        OutputFile file(target);
        // A rename works only within one file system, so the temporary has to lie in the target's
        // own directory.
        EXPECT_EQ(fs::path(file.writePath()).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(file.writePath()).filename().string().front(), '.');
        writeText(file.writePath(), "new");
        EXPECT_EQ(readFile(target), "old");
        file.commit();
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
}

TEST(OutputFile, NotCommittedLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    const std::string target = dir / "demo.gif";
    writeText(target, "old");
    {
        OutputFile file(target);
        writeText(file.writePath(), "half");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
}

TEST(OutputFile, LinkIsKeptAndTheFileItNamesReplaced) {
    TempDir dir;
    writeText(dir / "real.gif", "old");
    // The link holds a relative name, which resolves from the link's directory and not from the
    // working directory.
    fs::create_symlink("real.gif", dir / "link.gif");
    writeFileAtomically(dir / "link.gif", "new");
    // A rename onto the link's own path would have put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
    EXPECT_EQ(readFile(dir / "real.gif"), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.gif", "real.gif"}));
}

TEST(OutputFile, DeviceIsWrittenInPlaceNotReplaced) {
    // Renaming a file over a device would replace its node, so here the write path is the target
    // itself and there is no temporary.
    OutputFile file("/dev/null");
    EXPECT_EQ(file.writePath(), "/dev/null");
    writeFileAtomically("/dev/null", "anything");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_NO_THROW(checkWritable("/dev/null"));
}

TEST(CheckWritable, RefusesInOneLineNamingPathAndReason) {
    TempDir dir;
    writeText(dir / "file", "x");
    fs::create_directory(dir / "sub");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "missing/demo.gif", "No such file or directory"},
        {dir / "sub", "Is a directory"},
        {dir / "file/demo.gif", "Not a directory"},
        {"", "No such file or directory"},
    };
    for (const auto& c : cases) {
        // An empty path would leave a gap in the message, so it is shown as two quotes: "cannot
        // write '': No such file or directory".
        const std::string shown = c.path.empty() ? "''" : c.path;
        EXPECT_EQ(messageOf(checkWritable, c.path), "cannot write " + shown + ": " + c.reason);
    }
    // The refused checks have created nothing, not even the missing parent.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"file", "sub"}));
}

TEST(CheckWritable, AcceptsNewAndExistingFilesWithoutTouchingThem) {
    TempDir dir;
    writeText(dir / "old.gif", "old");
    EXPECT_NO_THROW(checkWritable(dir / "new.gif"));
    EXPECT_NO_THROW(checkWritable(dir / "old.gif"));
    EXPECT_EQ(readFile(dir / "old.gif"), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.gif"});
}

TEST(CheckWritable, RefusesADirectoryWithoutWritePermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    fs::create_directory(dir / "locked");
    // Read and execute still let the owner list and enter the directory; creating an entry in it
    // needs write.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(messageOf(checkWritable, dir / "locked/demo.gif"),
              "cannot write " + (dir / "locked/demo.gif") + ": Permission denied");
    EXPECT_EQ(messageOf(checkWritableDir, dir / "locked"),
              "cannot write " + (dir / "locked") + ": Permission denied");
    // The expectations above do not stop the test, so this line is reached, and the owner's rights
    // restored, after a mismatch too.
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(CheckWritableDir, CreatesAMissingDirectoryAndAcceptsAnExistingOne) {
    TempDir dir;
    EXPECT_NO_THROW(checkWritableDir(dir / "frames"));
    EXPECT_TRUE(fs::is_directory(dir / "frames"));
    EXPECT_TRUE(fs::is_empty(dir / "frames"));
    EXPECT_NO_THROW(checkWritableDir(dir / "frames"));
}

TEST(CheckWritableDir, RefusesAFileOrAMissingParent) {
    TempDir dir;
    writeText(dir / "file", "x");
    EXPECT_EQ(messageOf(checkWritableDir, dir / "file"),
              "cannot write " + (dir / "file") + ": Not a directory");
    // Only the last directory of a path is created, never its parents.
    EXPECT_EQ(messageOf(checkWritableDir, dir / "missing/frames"),
              "cannot write " + (dir / "missing/frames") + ": No such file or directory");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace codedemo
