// Output files are written under a temporary name beside their target and
// renamed into place only when complete, so a reader never sees half a file
// and an interrupted run never leaves a truncated one where the old one was.
#pragma once

#include <string>
#include <string_view>

namespace codedemo {

class OutputFile {
  public:
    explicit OutputFile(const std::string& target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return target_; }
    // Where to write. The same as the target when the target is a device or
    // a pipe (such as /dev/stdout), which cannot be replaced by a rename.
    const std::string& writePath() const { return writePath_; }

    // Moves the written file into place; throws std::runtime_error
    // ("cannot write <target>: <reason>").
    void commit();
    // Removes what was written so far (the destructor does this unless
    // committed).
    void discard();

  private:
    std::string target_;
    std::string writePath_;
    bool direct_ = false;
    bool done_ = false;
};

// Writes a whole file through a temporary name.
void writeFileAtomically(const std::string& target, std::string_view contents);

// Checks, before anything is run, that a file can be written at path (its
// directory exists and takes new files; the path is no directory). Throws
// std::runtime_error with one line: "cannot write <path>: <reason>".
void checkWritable(const std::string& path);

// The same for a directory of outputs: created when missing (its parent must
// exist), refused when it is a file or does not take new files.
void checkWritableDir(const std::string& path);

// The message both checks and writers use.
[[noreturn]] void throwCannotWrite(const std::string& path, int errorNumber);
[[noreturn]] void throwCannotWrite(const std::string& path, const std::string& reason);

}  // namespace codedemo
