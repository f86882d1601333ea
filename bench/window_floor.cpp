// The least a viewer of the demo does, as the yardstick for the window's
// cost: a plain SDL window of the same size showing the same pictures at
// the same moments, asleep in between. The pictures come from a headless
// run made in-process once the window is up, before anything is timed.
//
//   codedemo_window_floor [--scale N] [--square-pixels]
//
// Writes the run's stages and its end as the program's trace does (one JSON
// line each, at the moment it is reached), so that scripts/window-cpu can
// date both programs alike. The window's first picture is the black screen
// shown as soon as the window is open, as the program's is.
#include <SDL.h>
#include <time.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/headless/headless_machine.h"
#include "machine/run_log.h"

namespace {

using codedemo::Picture;

// What a viewer needs of a run: when each picture and each stage came.
struct Recording : codedemo::RunObserver {
    struct Moment {
        double t = 0;
        int picture = -1;   // index into pictures, or -1
        std::string stage;  // a stage's name, "end" for the end
    };

    void stage(double t, std::string_view name) override {
        moments.push_back({t, -1, std::string(name)});
    }
    void picture(double t, int, const Picture& p) override {
        pictures.push_back(std::make_unique<Picture>(p));
        moments.push_back({t, static_cast<int>(pictures.size()) - 1, {}});
    }
    void end(double t, int) override { moments.push_back({t, -1, "end"}); }

    std::vector<Moment> moments;
    std::vector<std::unique_ptr<Picture>> pictures;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "codedemo_window_floor: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

void sleepUntil(double when) {
    timespec target{};
    target.tv_sec = static_cast<time_t>(when);
    target.tv_nsec = static_cast<long>((when - double(target.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &target, nullptr) == EINTR) {
    }
}

class Viewer {
  public:
    Viewer(int width, int height) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("SDL_Init");
        window_ = SDL_CreateWindow("codedemo floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, 0);
        if (window_ == nullptr) fail("SDL_CreateWindow");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) fail("SDL_CreateRenderer");
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     codedemo::kScreenWidth, codedemo::kScreenHeight);
        if (texture_ == nullptr) fail("SDL_CreateTexture");
    }

    void show(const Picture& picture) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) fail("SDL_LockTexture");
        std::array<Uint32, codedemo::kPaletteRegisterCount> argb;
        for (int i = 0; i < codedemo::kPaletteRegisterCount; ++i) {
            const codedemo::Rgb& c = picture.colours[i];
            argb[i] = (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | c.blue;
        }
        const std::uint8_t* values = picture.values.data();
        for (int y = 0; y < codedemo::kScreenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
            for (int x = 0; x < codedemo::kScreenWidth; ++x) row[x] = argb[*values++];
        }
        SDL_UnlockTexture(texture_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // False once the window has been closed.
    bool answer() {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) return false;
        return true;
    }

  private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    int scale = 3;
    bool squarePixels = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--square-pixels") == 0) {
            squarePixels = true;
        } else {
            std::fprintf(stderr, "usage: codedemo_window_floor [--scale N] [--square-pixels]\n");
            return 2;
        }
    }
    if (scale < 1 || scale > 64) {
        std::fprintf(stderr, "codedemo_window_floor: --scale takes 1 to 64\n");
        return 2;
    }
#ifdef __linux__
    // Sleeps end on their moment, as the program's do.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    const int height = squarePixels ? codedemo::kScreenHeight : codedemo::kScreenWidth * 3 / 4;
    Viewer viewer(codedemo::kScreenWidth * scale, height * scale);
    viewer.show(Picture{});

    Recording recording;
    {
        codedemo::RunLog log;
        log.add(recording);
        auto machine = std::make_unique<codedemo::HeadlessMachine>(log);
        auto state = std::make_unique<codedemo::DemoState>();
        codedemo::runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log);
    }

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double start = monotonicSeconds();
    for (const Recording::Moment& moment : recording.moments) {
        if (monotonicSeconds() < start + moment.t) sleepUntil(start + moment.t);
        if (!viewer.answer()) return 0;
        if (moment.picture >= 0) {
            viewer.show(*recording.pictures[moment.picture]);
        } else if (moment.stage == "end") {
            std::printf("{\"t\":%.6f,\"event\":\"end\",\"status\":0}\n", moment.t);
        } else {
            std::printf("{\"t\":%.6f,\"event\":\"stage\",\"name\":\"%s\"}\n", moment.t,
                        moment.stage.c_str());
        }
    }
    return 0;
}
