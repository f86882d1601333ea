// Preloaded into a window program, notes the moment its first picture has
// reached the display (the first present has returned), so that start-up
// can be measured alike for any program without changing it:
//
//   CODEDEMO_FIRST_PICTURE_FILE=out LD_PRELOAD=libcodedemo_first_picture.so program
//
// writes the wall-clock time in seconds since the epoch to `out`; with
// CODEDEMO_FIRST_PICTURE_EXIT=1 the program then ends at once, status 0.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Renderer;
struct SDL_Window;

namespace {

void firstPictureShown() {
    static bool noted = false;
    if (noted) return;
    noted = true;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (const char* path = std::getenv("CODEDEMO_FIRST_PICTURE_FILE")) {
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%lld.%06ld\n", static_cast<long long>(now.tv_sec),
                         now.tv_nsec / 1000);
            std::fclose(out);
        }
    }
    const char* exit = std::getenv("CODEDEMO_FIRST_PICTURE_EXIT");
    if (exit != nullptr && exit[0] == '1') _exit(0);
}

// SDL's own function: the next in the program's search order, or in the
// SDL that a module brought in with it (loaded apart, out of that order).
template <typename F>
F next(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        if (void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD))
            found = dlsym(sdl, name);
    }
    return reinterpret_cast<F>(found);
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    real(renderer);
    firstPictureShown();
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto real = next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    int status = real(window);
    firstPictureShown();
    return status;
}
