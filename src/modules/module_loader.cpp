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
#include <optional>
#include <system_error>
#include <vector>

namespace codedemo {

namespace {

// The name a shared object gives itself (its DT_SONAME), or nothing: read
// from the file, so that another library in the module's place is named
// without being loaded (loading runs its code).
std::string sharedObjectName(int fd, const ElfW(Ehdr) & header) {
    const auto readAt = [&](void* to, std::size_t size, std::uint64_t at) {
        return ::pread(fd, to, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size);
    };
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) return {};
    // The dynamic section names its string table by address: where a
    // loaded segment holds it in the file.
    const auto offsetOf = [&](std::uint64_t address) -> std::optional<std::uint64_t> {
        for (const ElfW(Phdr) & s : segments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
                return address - s.p_vaddr + s.p_offset;
        return std::nullopt;
    };
    for (const ElfW(Phdr) & s : segments) {
        if (s.p_type != PT_DYNAMIC) continue;
        std::vector<ElfW(Dyn)> entries(s.p_filesz / sizeof(ElfW(Dyn)));
        if (!readAt(entries.data(), entries.size() * sizeof(ElfW(Dyn)), s.p_offset)) return {};
        std::optional<std::uint64_t> strings, name;
        for (const ElfW(Dyn) & entry : entries) {
            if (entry.d_tag == DT_STRTAB) strings = offsetOf(entry.d_un.d_ptr);
            if (entry.d_tag == DT_SONAME) name = entry.d_un.d_val;
        }
        if (!strings || !name) return {};
        char text[256] = {};
        if (::pread(fd, text, sizeof text - 1, static_cast<off_t>(*strings + *name)) <= 0)
            return {};
        return text;
    }
    return {};
}

// What is wrong with the ELF file at path for this program to load it, as
// the end of a sentence ("which is ..."), or nothing. A file cut short (an
// interrupted copy or install) would be mapped all the same, and the loader
// would die of a bus error on the first page past its end, so its size is
// checked against what its own headers say it holds.
std::string elfProblem(const std::string& path, const std::string& moduleFile, int machine) {
    // Not blocking: a pipe put in its place since it was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "unreadable (" + std::generic_category().message(errno) + ")";
    struct stat file {};
    ElfW(Ehdr) header{};
    std::string problem;
    const auto readAt = [&](void* to, std::size_t size, off_t at) {
        return ::pread(fd, to, size, at) == static_cast<ssize_t>(size);
    };
    if (::fstat(fd, &file) != 0) {
        problem = "unreadable (" + std::generic_category().message(errno) + ")";
    } else if (!S_ISREG(file.st_mode)) {
        problem = "not a file";
    } else if (!readAt(&header, sizeof header, 0) ||
               std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        problem = "damaged (not a library)";
    } else if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
               header.e_type != ET_DYN || header.e_machine != machine ||
               header.e_phentsize != sizeof(ElfW(Phdr))) {
        problem = "damaged (a library for another system)";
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
        if (needed > size) {
            problem = "damaged (cut short)";
        } else if (const std::string own = sharedObjectName(fd, header);
                   !own.empty() && own != moduleFile) {
            problem = own + ", another library";
        }
    }
    ::close(fd);
    return problem;
}

// What stands at path, when it is not a file that could be the module, as
// the end of a sentence ("which is ..."), or nothing. The loader would
// open a pipe there and wait for a writer that never comes, deaf to
// signals, and a link that leads nowhere would send it searching
// elsewhere.
std::string placeProblem(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        if (errno == ELOOP) return "a symbolic link in a loop";
        if (errno == ENOENT) {
            std::error_code error;
            const std::filesystem::path to = std::filesystem::read_symlink(path, error);
            return "a symbolic link to " + (error ? std::string("nothing") : to.string()) +
                   ", which does not exist";
        }
        return "unreadable (" + std::generic_category().message(errno) + ")";
    }
    if (S_ISREG(file.st_mode)) return {};
    if (S_ISDIR(file.st_mode)) return "a folder, not a library";
    if (S_ISFIFO(file.st_mode)) return "a named pipe, not a library";
    if (S_ISSOCK(file.st_mode)) return "a socket, not a library";
    return "a device, not a library";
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
    const std::string needs = std::string(kind.neededBy) + " needs the " + kind.what + " ";
    for (const std::string& candidate : names) {
        // Anything in the place, a link that leads nowhere included, is the
        // module or refused; only an empty place leaves the search going.
        struct stat place {};
        if (::lstat(candidate.c_str(), &place) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;
        name = candidate;
        std::string problem = placeProblem(name);
        if (problem.empty()) problem = elfProblem(name, kind.file, programMachine(program));
        if (!problem.empty()) {
            reason = needs + name + ", which is " + problem;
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
        const std::string error = ::dlerror();
        // The loader maps each library into the address space: one that
        // does not fit is memory that ran out.
        reason = error.find("failed to map segment") != std::string::npos
                     ? "out of memory (" + error + ")"
                     : std::string("no ") + kind.what + ": " + error;
        return nullptr;
    }
    auto version = reinterpret_cast<int (*)()>(::dlsym(module, kind.versionEntry));
    if (version == nullptr) {
        reason = needs + name + ", which is another library";
        return nullptr;
    }
    if (version() != kind.version) {
        reason = needs + name + ", which is of another build of the program";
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
