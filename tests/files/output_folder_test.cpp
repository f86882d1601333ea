/*
 * Exercises replacing a whole output folder in one step. Files are written into a temporary folder
 * beside the target, and commit puts that folder in the target's place; without a commit the
 * earlier folder stays. A name test supplied by the caller decides which entries count as an
 * earlier run's, so that a folder holding anything else is refused or its foreign files are kept.
 */
#include "files/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/shown_name.h"
#include "support/temp_dir.h"

namespace codedemo {
namespace {

namespace fs = std::filesystem;
using testing::entriesOf;
using testing::readFile;
using testing::TempDir;

// Stands in for a real output's naming rule: own1 passes, while mine and .own do not.
bool ownName(std::string_view name) {
    return name.starts_with("own");
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeInto(OutputFolder& folder, const std::string& name, const std::string& text) {
    // The file goes to its place inside the temporary folder, and the path under the target is
    // passed along as the one to show. Its own commit only completes the file; the folder's commit
    // makes it appear at the target.
    OutputFile file(folder.writePath(name), OutputFile::InPlace{folder.shownPath(name)});
    file.write(text);
    file.commit();
}

TEST(OutputFolder, TakesTheTargetsPlaceWhateverWasThere) {
    const struct {
        const char* what;
        void (*prepare)(const TempDir&);
    } cases[] = {
        {"missing", [](const TempDir&) {}},
        {"empty", [](const TempDir& d) { fs::create_directory(d / "out"); }},
        {"earlier run",
         [](const TempDir& d) {
             fs::create_directory(d / "out");
             writeText(d / "out/own1", "old");
             // The new run does not write own9, so its absence afterwards shows that the folder is
             // replaced and not merged.
             writeText(d / "out/own9", "old");
         }},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.prepare(dir);
        {
            OutputFolder folder(dir / "out", ownName);
            writeInto(folder, "own1", "new");
            folder.commit();
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"}) << c.what;
        EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{"own1"}) << c.what;
        EXPECT_EQ(readFile(dir / "out/own1"), "new") << c.what;
    }
}

TEST(OutputFolder, LinkToTheFolderStaysALink) {
    TempDir dir;
    fs::create_directory(dir / "real");
    writeText(dir / "real/own1", "old");
    fs::create_directory_symlink("real", dir / "link");
    {
        // The trailing slash makes the path mean the folder behind the link, yet the link itself
        // must survive the replacement.
        OutputFolder folder(dir / "link/", ownName);
        writeInto(folder, "own2", "new");
        folder.commit();
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(entriesOf(dir / "real"), std::vector<std::string>{"own2"});
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "real"}));
}

TEST(OutputFolder, NotCommittedLeavesTheEarlierFolderAndNoTemporary) {
    TempDir dir;
    fs::create_directory(dir / "out");
    writeText(dir / "out/own1", "old");
    {
        OutputFolder folder(dir / "out", ownName);
        writeInto(folder, "own1", "new");
        EXPECT_EQ(dir.entries().size(), 2u);  // the temporary beside it
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
    EXPECT_EQ(readFile(dir / "out/own1"), "old");
}

TEST(OutputFolder, FilePutIntoTheEarlierFolderMeanwhileIsNotDropped) {
    TempDir dir;
    fs::create_directory(dir / "out");
    writeText(dir / "out/own1", "old");
    OutputFolder folder(dir / "out", ownName);
    // Added after the folder object was constructed, so a check made at construction cannot have
    // seen it; commit has to notice it.
    writeText(dir / "out/mine", "keep");
    folder.commit();
    EXPECT_EQ(entriesOf(dir / "out"), std::vector<std::string>{});
    const auto left = dir.entries();
    ASSERT_EQ(left.size(), 2u);
    // The earlier folder survives under another name, which sorts before out and is therefore the
    // first entry.
    EXPECT_EQ(readFile(dir / (left[0] + "/mine")), "keep");
}

TEST(CheckReplaceableFolder, RefusesWhatIsNoEarlierRunsFolder) {
    TempDir dir;
    writeText(dir / "file", "x");
    // The name own-sub passes the name test, but the entry is refused all the same because it is a
    // folder.
    fs::create_directories(dir / "holds-folder/own-sub");
    fs::create_directory(dir / "holds-hidden");
    writeText(dir / "holds-hidden/.own", "x");
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "file", "Not a directory"},
        {dir / "missing/out", "No such file or directory"},
        {"", "No such file or directory"},
        {dir / "holds-hidden", "it holds .own, which is not a thing of ours"},
        {dir / "holds-folder", "it holds own-sub, which is not a thing of ours"},
    };
    for (const auto& c : cases) {
        try {
            checkReplaceableFolder(c.path, ownName, "a thing of ours");
            ADD_FAILURE() << c.path << " accepted";
        } catch (const OutputFailure& e) {
            const std::string shown = c.path.empty() ? "''" : c.path;
            EXPECT_EQ(cannotWrite(e), "cannot write " + shown + ": " + c.reason);
        }
    }
    EXPECT_NO_THROW(checkReplaceableFolder(dir / "new", ownName, "a thing of ours"));
    // An acceptable new path is only checked; the folder is not created yet.
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"file", "holds-folder", "holds-hidden"}));
}

}  // namespace
}  // namespace codedemo
