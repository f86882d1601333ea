// What FFmpeg's libraries and the encoders they bring say, kept rather than
// printed: the program speaks for them, in its one line. FFmpeg's log comes
// through its callback; x264 also prints some failures itself, whatever its
// log level (x264_malloc's, when memory runs out), to libc's stderr, which
// the module points at a stream of its own once it is used. The program's
// own messages go through std::cerr and the streams it took before, which
// stay the terminal's.
#pragma once

#include <optional>
#include <string>

namespace codedemo::video {

// Starts keeping what the libraries say; before the first encoder opens.
void keepLibraryWords();

// The first thing a library said of memory running out, in its own words
// ("x264: malloc of size 5868352 failed"), if any did.
std::optional<std::string> memoryShortage();

}  // namespace codedemo::video
