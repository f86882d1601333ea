/*
 * Exercises writing one output file and the checks made before a run starts. New contents stay out
 * of sight until commit puts them in the target's place, while devices and pipes are written
 * directly. A failed write is remembered by the file and thrown by commit as an OutputFailure,
 * which cannotWrite turns into a one-line message. Most tests work in a temporary directory of
 * their own and compare its full listing, so that a leftover temporary shows up as an extra entry.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "files/shown_name.h"
#include "machine/fault.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

namespace fs = std::filesystem;

// A whole file written through the output file, as every output writes.
void writeFileAtomically(const std::string& target, std::string_view contents) {
    OutputFile file(target);
    file.write(contents);
    // Without this call the destructor would drop the new contents and leave the target as it was.
    file.commit();
}
using testing::readFile;
using testing::TempDir;

void writeText(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // text can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a check and returns its refusal as the user would read it, or an empty string when the path
// is accepted. Exceptions of other types pass through and fail the test.
std::string messageOf(void (*check)(const std::string&), const std::string& path) {
    try {
        check(path);
    } catch (const OutputFailure& e) {
        return cannotWrite(e);
    }
    return "";
}

// Until it is complete the new file is unseen: unnamed, or under a hidden
// name beside the target where the file system cannot do without a name.
bool onlyHiddenBeside(const TempDir& dir, const std::string& name) {
    for (const auto& entry : dir.entries())
        if (entry != name && entry.front() != '.') return false;
    return true;
}

TEST(OutputFile, IsWrittenUnseenAndCommittedByRename) {
    TempDir dir;
    const std::string target = dir / "demo.gif";
    writeText(target, "old");
    {
        OutputFile file(target);
        file.write("new");
        // Pushes the bytes out before the old contents are read back. Otherwise the target might
        // look untouched only because nothing had been written yet.
        file.flush();
        EXPECT_TRUE(onlyHiddenBeside(dir, "demo.gif"));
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
        // The inner block ends the file's life without a commit, so its destructor has to clean up
        // before the directory is listed.
        OutputFile file(target);
        file.write(std::string(100000, 'h'));
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
}

TEST(OutputFile, LinkIsKeptAndTheFileItNamesReplaced) {
    TempDir dir;
    writeText(dir / "real.gif", "old");
    // The link's text is relative and counts from the link's own directory, not from the working
    // directory, so the writer has to resolve it from there.
    fs::create_symlink("real.gif", dir / "link.gif");
    writeFileAtomically(dir / "link.gif", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
    EXPECT_EQ(readFile(dir / "real.gif"), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.gif", "real.gif"}));
}

TEST(OutputFile, DeviceIsWrittenInPlaceNotReplaced) {
    // Renaming a finished file over this path would put a regular file where the device was, so
    // the type is checked afterwards.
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
        // An empty path is shown as a pair of quotes, since the message would otherwise name
        // nothing: cannot write '': No such file or directory.
        const std::string shown = c.path.empty() ? "''" : c.path;
        EXPECT_EQ(messageOf(checkWritable, c.path), "cannot write " + shown + ": " + c.reason);
    }
    // The refused checks must leave nothing behind either, not even a trial file.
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
    // With read and execute but no write permission, names in the directory can be looked up but
    // no new entry can be made.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(messageOf(checkWritable, dir / "locked/demo.gif"),
              "cannot write " + (dir / "locked/demo.gif") + ": Permission denied");
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(CheckWritable, RefusesAClosedStandardOutput) {
    // Text already buffered for standard output has to leave before the descriptor is closed, or
    // it could be lost.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    // The message is only collected here and compared after dup2 has restored the descriptor,
    // because a test failure reported meanwhile would have nowhere to go.
    std::string message;
    try {
        checkStandardOutput();
    } catch (const OutputFailure& e) {
        message = cannotWrite(e);
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(message, "cannot write standard output: Bad file descriptor");
    EXPECT_NO_THROW(checkStandardOutput());
}

TEST(OutputFile, TemporaryNameFitsWithinTheNameLimit) {
    TempDir dir;
    // Up to the longest legal name, where the temporary would not fit.
    for (std::size_t length : {1, 200, 241, 242, 255}) {
        const std::string name(length, 'n');
        const std::string temporary = fs::path(hiddenBeside(dir / name, "tmp")).filename();
        // For the 255-byte name the leading dot alone would make 256 bytes, one over the Linux
        // limit of 255, so the name has to be shortened.
        EXPECT_LE(temporary.size(), std::size_t{NAME_MAX}) << length;
        EXPECT_EQ(temporary.front(), '.') << length;
        writeFileAtomically(dir / name, "new");
        EXPECT_EQ(readFile(dir / name), "new") << length;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{name}) << length;
        fs::remove(dir / name);
    }
    // Two long names alike at the start still get temporaries of their own.
    EXPECT_NE(hiddenBeside(std::string(250, 'a') + "1", "tmp"),
              hiddenBeside(std::string(250, 'a') + "2", "tmp"));
    // A shortened name keeps whole characters (two bytes each here).
    std::string accented;
    // This makes 254 bytes, so the name must be cut to make room.
    for (int i = 0; i < 127; ++i) accented += "\u00e9";
    const std::string shortened = fs::path(hiddenBeside(accented, "tmp")).filename();
    // The tilde follows the part of the name that was kept, and 1 is taken off for the leading
    // dot. A tilde at index 201 would mean 200 bytes kept, or 100 whole characters; an odd count
    // would mean a character cut in half.
    EXPECT_EQ((shortened.find('~') - 1) % 2, 0u) << shortened;
}

// A write that fails at any point is reported against the target with the
// system's reason; the earlier file stays and no temporary is left.
TEST(OutputFile, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir / "demo.gif";
    writeText(target, "old");
    const std::string big(256 * 1024, 'x');
    {
        // The limit is declared before the file and so outlives it: the file's destructor also
        // runs with the limit in force.
        testing::FileSizeLimit limit(1000);
        OutputFile file(target);
        // Far more than the 1000 bytes allowed. The write itself does not throw; the error shows
        // in ok() and is thrown by commit.
        file.write(big);
        EXPECT_FALSE(file.ok());
        try {
            file.commit();
            ADD_FAILURE() << "no error";
        } catch (const OutputFailure& e) {
            EXPECT_EQ(cannotWrite(e), "cannot write " + target + ": File too large");
            EXPECT_EQ(e.errorNumber, EFBIG);
        }
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gif"});
    if (fs::exists("/dev/full")) {
        OutputFile full("/dev/full");
        full.write("x");
        EXPECT_THROW(full.commit(), OutputFailure);
        // The failure can still be read from the file after commit has thrown it.
        EXPECT_EQ(cannotWrite(full.failure()),
                  std::string("cannot write /dev/full: No space left on device"));
    }
}

TEST(OutputFile, PipeWithoutAReaderWaitsUntilInterrupted) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The flag is set before the file is opened, so the wait for a reader ends at once and its
    // value becomes the status of the ProgramEnd.
    volatile std::sig_atomic_t interrupt = 143;
    try {
        OutputFile file(fifo, &interrupt);
        ADD_FAILURE() << "opened without a reader";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 143);
    }
    // With a reader, the bytes arrive through the pipe itself.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        // The flag still holds 143, but with a reader present there is nothing to wait for and the
        // open succeeds. The reader was opened non-blocking, so one thread can hold both ends.
        OutputFile file(fifo, &interrupt);
        file.write("through");
        file.commit();
    }
    char got[16] = {};
    // Seven is the length of the text. The zeroed buffer supplies the terminator that the string
    // comparison needs.
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    ::close(reader);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"pipe"});
}

}  // namespace
}  // namespace codedemo
