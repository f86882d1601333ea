// Output files are written under a temporary name beside their target and
// renamed into place only when complete, so a reader never sees half a file
// and a run that fails or is cut short never leaves a truncated one where
// the old one was. Every write, flush, close and rename is checked; the
// first failure is kept and reported against the user's own name for the
// target, never the temporary's.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace codedemo {

// The run's interrupt flag: non-zero (the exit status) once a signal asked
// the run to end.
using InterruptFlag = const volatile std::sig_atomic_t;

// "cannot write <path>: <reason>". errorNumber() is the system's error
// number, or 0 when the reason is none of the system's.
class WriteError : public std::runtime_error {
  public:
    WriteError(const std::string& path, int errorNumber);
    WriteError(const std::string& path, const std::string& reason);
    int errorNumber() const { return errorNumber_; }
    // The reader of a pipe closed it: it wants no more, and no message.
    bool readerGone() const { return errorNumber_ == EPIPE; }

  private:
    int errorNumber_ = 0;
};

// A hidden name beside path, unique to this process, that fits within the
// file system's name limit however long path's own name is:
// ".NAME.TAG-PID", NAME shortened by a hash where needed.
std::string hiddenBeside(const std::string& path, std::string_view tag);

class OutputFile {
  public:
    // Writes target: a regular file through a temporary beside it; a
    // device or a pipe in place. Opening a pipe that nobody reads waits for
    // a reader, until *interrupt becomes non-zero (then ProgramEnd with that
    // status is thrown). Throws WriteError.
    explicit OutputFile(const std::string& target, InterruptFlag* interrupt = nullptr);

    // Writes the program's standard output (named so in messages).
    struct StandardOutput {};
    explicit OutputFile(StandardOutput);

    // Writes path itself, a file inside a folder that is temporary as a
    // whole; failures are reported against shownAs.
    struct InPlace {
        std::string shownAs;
    };
    OutputFile(const std::string& path, InPlace place);

    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The name failures are reported against.
    const std::string& shown() const { return shown_; }

    // Buffered; a failure is kept (see ok()) and later writes are dropped,
    // so that encoders calling back into it need no error path of their own.
    void write(const void* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Hands what is buffered to the system now.
    void flush() { flushBuffer(); }
    bool ok() const { return error_ == 0; }
    // The kept failure (meaningful when !ok()).
    WriteError failure() const { return WriteError(shown_, error_); }
    // Throws the kept failure, if any (the file stays open).
    void throwIfFailed() const {
        if (!ok()) throw failure();
    }

    // The temporary's descriptor, open for reading too, for a writer that
    // goes back over what it wrote (a muxer completing its index) and so
    // writes there itself rather than through write(); -1 when the target
    // is written in place (a device or a pipe cannot go back).
    int rereadableDescriptor() const { return replacesTarget() && !done_ ? fd_ : -1; }

    // Flushes, syncs and closes the file and moves it into place. On any
    // failure the temporary is removed and WriteError thrown.
    void commit();
    // Removes what was written so far (the destructor does this unless
    // committed); an earlier file at the target stays as it was.
    void discard();

  private:
    // How the file reaches its target.
    enum class Way {
        standardOutput,    // the program's own, never closed here
        inPlace,           // a device or a pipe, written as it is
        inFolder,          // a file of a folder that is temporary as a whole
        unnamedTemporary,  // beside the target, named once complete, then renamed into place
        temporary,         // a hidden name beside the target, renamed into place
    };
    bool replacesTarget() const { return way_ == Way::unnamedTemporary || way_ == Way::temporary; }

    void openTarget(InterruptFlag* interrupt);
    void flushBuffer();
    void fail(int errorNumber);
    void closeFd();
    void nameUnnamed();

    std::string shown_;
    std::string target_;
    std::string writePath_;
    int fd_ = -1;
    Way way_ = Way::inPlace;
    bool done_ = false;
    int error_ = 0;
    std::vector<char> buffer_;
};

// Checks, before anything is run, that a file can be written at path (its
// directory exists and takes new files; the path is no directory). Throws
// WriteError.
void checkWritable(const std::string& path);
// The same for standard output: open, and for writing.
void checkStandardOutput();

// How standard output is named in messages.
inline constexpr const char* kStandardOutputName = "standard output";

// Creates and removes a hidden file beside path, to learn before a run that
// its folder takes new files; a failure is reported against shown.
void probeBeside(const std::string& shown, const std::string& path);
// Makes a rename into path's folder survive a power cut (where the file
// system can tell).
void syncFolderOf(const std::string& path);

// The message both checks and writers use.
[[noreturn]] void throwCannotWrite(const std::string& path, int errorNumber);
[[noreturn]] void throwCannotWrite(const std::string& path, const std::string& reason);

}  // namespace codedemo
