/*
 * Exercises the check that no two outputs of a run would write over each other. Each target
 * carries its option, its path, and whether it means standard output or a folder. Two targets
 * clash when they reach the same file by whatever spelling, or when one lies inside another's
 * folder, and the message names both options.
 */
#include "files/output_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace codedemo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Only here does a dash mean standard output; for the other options it is an ordinary file name.
OutputTarget trace(const std::string& path) {
    return {"--trace", path, path == "-", false};
}
OutputTarget record(const std::string& path) {
    return {"--record", path, false, false};
}
OutputTarget frames(const std::string& path) {
    return {"--frames", path, false, true};
}

TEST(SameFileClash, ComparesFilesNotSpellings) {
    TempDir dir;
    std::ofstream(dir / "old.gif") << "old";
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "fr");
    fs::create_symlink("old.gif", dir / "link.gif");
    // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
    // would miss this clash; the files themselves have to be compared.
    fs::create_hard_link(dir / "old.gif", dir / "hard.gif");
    const std::string d = dir.path();
    // The cases include files that do not exist yet, and a folder fr beside a path in frx, where a
    // plain prefix comparison would wrongly report a clash.
    const struct {
        std::vector<OutputTarget> targets;
        std::string clash;  // empty: none
    } cases[] = {
        {{trace(d + "/a.gif"), record(d + "/a.gif")},
         "--trace " + d + "/a.gif and --record " + d + "/a.gif name the same file"},
        {{trace(d + "/a.gif"), record(d + "/./a.gif")}, "same file"},
        {{trace(d + "/sub/../a.gif"), record(d + "/a.gif")}, "same file"},
        {{trace(d + "/link.gif"), record(d + "/old.gif")}, "same file"},
        {{trace(d + "/hard.gif"), record(d + "/old.gif")}, "same file"},
        {{trace("-"), record("/dev/stdout")},
         "--trace - and --record /dev/stdout name the same file"},
        {{trace("-"), record("/proc/self/fd/1")}, "same file"},
        // Only the trace takes "-" for standard output.
        {{trace("/dev/stdout"), record("-")}, ""},
        {{trace(d + "/fr/frames.ffconcat"), frames(d + "/fr")},
         "--trace " + d + "/fr/frames.ffconcat lies inside the folder of --frames " + d + "/fr"},
        {{frames(d + "/fr/"), record(d + "/fr/sub/x.gif")}, "lies inside the folder of --frames"},
        {{frames(d + "/new"), record(d + "/new/x.gif")}, "lies inside the folder of --frames"},
        {{frames(d + "/fr"), record(d + "/fr")}, "same file"},
        {{trace(d + "/a.json"), frames(d + "/fr"), record(d + "/a.gif")}, ""},
        {{frames(d + "/fr"), record(d + "/frx/a.gif")}, ""},
        {{trace(d + "/old.gif"), record(d + "/a.gif")}, ""},
        {{trace("/dev/null"), record("/dev/null")}, ""},
        {{trace("-"), record(d + "/a.gif")}, ""},
    };
    for (const auto& c : cases) {
        const auto clash = sameFileClash(c.targets);
        const std::string where = c.targets[0].path + " / " + c.targets[1].path;
        if (c.clash.empty()) {
            EXPECT_FALSE(clash.has_value()) << where << ": " << clash.value_or("");
        } else {
            ASSERT_TRUE(clash.has_value()) << where;
            // The expected text may be just a part of the message, so most cases give only its
            // ending.
            EXPECT_NE(clash->find(c.clash), std::string::npos) << *clash;
        }
    }
}

}  // namespace
}  // namespace codedemo
