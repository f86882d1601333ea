// The program's modules: libraries built beside it and loaded only by a run
// that needs them (the video encoder, the window), so that every other run
// starts without the libraries they bring.
#pragma once

#include <string>

namespace codedemo {

struct ModuleKind {
    // The module's file, such as "libcodedemo_video.so".
    const char* file;
    // What a message calls it, and what needs it: "the video encoder",
    // "--record of a video".
    const char* what;
    const char* neededBy;
    // The entry that returns the module's version, and the version this
    // program was built with: a module of another build is refused rather
    // than called with structs it reads otherwise.
    const char* versionEntry;
    int version;
};

// The module built beside the program, else the one installed with it
// (found from the program's own folder, so that an installed tree works
// wherever it is moved), else one the system's loader finds; never
// unloaded (the libraries it brings may leave handlers behind). Null, with
// the reason as a message says it, when there is none, or when the one
// found is damaged, another library or of another build; what stands in its
// place and is no file (a pipe, a folder, a device, a link that leads
// nowhere) is refused by name, without being opened or loaded.
void* loadModule(const ModuleKind& kind, std::string& reason);

// The module's entry of that name, or null with the reason.
void* moduleEntry(void* module, const ModuleKind& kind, const char* name, std::string& reason);

}  // namespace codedemo
