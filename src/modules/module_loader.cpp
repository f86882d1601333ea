#include "modules/module_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace codedemo {

namespace {

// What is wrong with the ELF file at path for this program to load it, or
// nothing. A file cut short (an interrupted copy or install) would be
// mapped all the same, and the loader would die of a bus error on the
// first page past its end, so its size is checked against what its own
// headers say it holds.
std::string elfProblem(const std::string& path, int machine) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::generic_category().message(errno);
    struct stat file {};
    ElfW(Ehdr) header{};
    std::string problem;
    const auto readAt = [&](void* to, std::size_t size, off_t at) {
        return ::pread(fd, to, size, at) == static_cast<ssize_t>(size);
    };
    if (::fstat(fd, &file) != 0) {
        problem = std::generic_category().message(errno);
    } else if (!readAt(&header, sizeof header, 0) ||
               std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        problem = "not a library";
    } else if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
               header.e_type != ET_DYN || header.e_machine != machine ||
               header.e_phentsize != sizeof(ElfW(Phdr))) {
        problem = "a library for another system";
    } else {
        const auto size = static_cast<std::uint64_t>(file.st_size);
        std::uint64_t needed = std::max<std::uint64_t>(
            header.e_phoff + std::uint64_t{header.e_phnum} * header.e_phentsize,
            header.e_shoff + std::uint64_t{header.e_shnum} * header.e_shentsize);
        for (int i = 0; needed <= size && i < header.e_phnum; ++i) {
            ElfW(Phdr) segment{};
            if (!readAt(&segment, sizeof segment,
                        static_cast<off_t>(header.e_phoff + i * sizeof segment)))
                needed = size + 1;
            else if (segment.p_type == PT_LOAD)
                needed = std::max<std::uint64_t>(needed, segment.p_offset + segment.p_filesz);
        }
        if (needed > size) problem = "cut short";
    }
    ::close(fd);
    return problem;
}

// The processor the program itself is built for, as its ELF header says.
int programMachine(const std::filesystem::path& program) {
    ElfW(Ehdr) header{};
    const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return EM_NONE;
    const bool read = ::pread(fd, &header, sizeof header, 0) == sizeof header;
    ::close(fd);
    return read ? header.e_machine : EM_NONE;
}

}  // namespace

void* loadModule(const ModuleKind& kind, std::string& reason) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::string> names;
    if (!error) {
        names.push_back((program.parent_path() / kind.file).string());
#ifdef CODEDEMO_MODULE_FROM_PROGRAM
        names.push_back(
            (program.parent_path() / CODEDEMO_MODULE_FROM_PROGRAM / kind.file).string());
#endif
    }
    std::string name = kind.file;
    for (const std::string& candidate : names) {
        if (!std::filesystem::exists(candidate, error)) continue;
        name = candidate;
        if (const std::string problem = elfProblem(name, programMachine(program));
            !problem.empty()) {
            reason = std::string(kind.neededBy) + " needs the " + kind.what + " " + name +
                     ", which is damaged (" + problem + ")";
            return nullptr;
        }
        break;
    }
    // Bound lazily, as the program's own libraries are: binding every
    // symbol of the libraries a module brings (some fifty for the window,
    // a hundred for the video) would cost the start-up a tenth more. The
    // modules are linked with no undefined symbol of their own.
    void* module = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        reason = std::string("no ") + kind.what + ": " + ::dlerror();
        return nullptr;
    }
    auto version = reinterpret_cast<int (*)()>(::dlsym(module, kind.versionEntry));
    if (version == nullptr || version() != kind.version) {
        reason = std::string(kind.neededBy) + " needs the " + kind.what + " " + name +
                 ", which is of another build of the program";
        return nullptr;
    }
    return module;
}

void* moduleEntry(void* module, const ModuleKind& kind, const char* name, std::string& reason) {
    void* entry = ::dlsym(module, name);
    if (entry == nullptr) reason = std::string("no ") + kind.what + ": " + ::dlerror();
    return entry;
}

}  // namespace codedemo
