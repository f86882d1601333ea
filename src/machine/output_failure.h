// An output that could not be written: which, and why. One value from where
// the failure happens (a write, an encoder, a muxer, a thread that could
// not start) to the one line on standard error and the exit status: thrown
// as it is within a thread, as ProgramEnd is, and kept as it is across
// threads and the video module's interface.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace codedemo {

struct OutputFailure {
    // The output as the user named it ("standard output" for the trace's -).
    std::string path;
    // The system's words for errorNumber, or the library's own.
    std::string reason;
    // The system's error number; 0 when the reason is none of the system's.
    int errorNumber = 0;

    // The reader of a pipe closed it: it wants no more, and no message.
    bool readerGone() const { return errorNumber == EPIPE; }
    bool outOfMemory() const { return errorNumber == ENOMEM; }
};

// The system's error, in its words.
inline OutputFailure failureOf(std::string path, int errorNumber) {
    return {std::move(path), std::generic_category().message(errorNumber), errorNumber};
}

// Memory ran out: said as such, whatever library ran out and however it
// put it (`detail`, its own words, when it had any).
inline OutputFailure outOfMemory(std::string path, const std::string& detail = {}) {
    return {std::move(path), detail.empty() ? "out of memory" : "out of memory (" + detail + ")",
            ENOMEM};
}

// The status of a run whose output failed: the same as for an output
// refused before the run.
inline constexpr int kOutputFailed = 2;

}  // namespace codedemo
