// Outputs are compared as files, not as names: two spellings of one file,
// standard output under any of its names, or a file inside the frames
// folder (which is replaced as a whole) would make one output overwrite
// another.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace codedemo {

struct OutputTarget {
    std::string option;  // "--trace", as the user wrote it
    std::string path;
    bool standardOutput = false;  // the trace's "-"
    bool folder = false;          // replaced with everything in it
};

// A line naming both options of the first two targets that are the same
// file, or one inside the other's folder; nothing when all are distinct.
// Missing files are compared by their resolved folder and name, existing
// ones by device and inode. The null device may take any number.
std::optional<std::string> sameFileClash(const std::vector<OutputTarget>& targets);

}  // namespace codedemo
