// The least a viewer of the demo does, as the yardstick for the window's
// cost: a plain SDL window of the same size showing the same pictures at
// the same moments, asleep in between. The pictures come from a headless
// run made in-process once the window is up, before anything is timed.
//
//   codedemo_window_floor [--scale N] [--square-pixels]
//
// Writes the run's trace as the program does (one JSON line per event, at
// the moment it is reached), so that scripts/window-cpu can date both
// programs alike and both pay alike for the lines it reads. The window's first picture is the black
// screen shown as soon as the window is open, as the program's is.
#include <SDL.h>
#include <time.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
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

// What a viewer needs of a run: when each picture came, and the trace's
// events (the floor writes them as the program does, so that both pay
// alike for the trace the measurement reads).
struct Recording : codedemo::RunObserver {
    enum class Kind { Stage, Caption, Credit, Wait, Picture, End };
    struct Moment {
        double t = 0;
        Kind kind = Kind::Stage;
        int n = 0;          // caption, credit or picture number
        std::string stage;  // a stage's name
    };

    void stage(double t, std::string_view name) override {
        moments.push_back({t, Kind::Stage, 0, std::string(name)});
    }
    void caption(double t, int n) override { moments.push_back({t, Kind::Caption, n, {}}); }
    void credit(double t, int n) override { moments.push_back({t, Kind::Credit, n, {}}); }
    void wait(double t, double) override { moments.push_back({t, Kind::Wait, 0, {}}); }
    void picture(double t, int n, const Picture& p) override {
        pictures.push_back(std::make_unique<Picture>(p));
        moments.push_back({t, Kind::Picture, n, {}});
    }
    void end(double t, int) override { moments.push_back({t, Kind::End, 0, {}}); }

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
    // How late the floor's own sleeps ended: what the machine allows any
    // sleeper, the yardstick for the program's lateness.
    std::vector<double> lateness;
    const double start = monotonicSeconds();
    for (const Recording::Moment& moment : recording.moments) {
        using Kind = Recording::Kind;
        // A viewer wakes for its pictures only (and for the stages, which
        // date the measurement); the other lines go out with the wake-up
        // before them.
        const bool wakes =
            moment.kind == Kind::Picture || moment.kind == Kind::Stage || moment.kind == Kind::End;
        const double due = start + moment.t;
        if (wakes && monotonicSeconds() < due) {
            sleepUntil(due);
            lateness.push_back(monotonicSeconds() - due);
        }
        if (wakes && !viewer.answer()) return 0;
        switch (moment.kind) {
            case Kind::Picture:
                viewer.show(*recording.pictures[moment.n - 1]);
                std::printf("{\"t\":%.6f,\"event\":\"picture\",\"n\":%d}\n", moment.t, moment.n);
                break;
            case Kind::Wait:
                // The floor waits for no tick: nothing is late.
                std::printf("{\"t\":%.6f,\"event\":\"wait\",\"late_ms\":0.000}\n", moment.t);
                break;
            case Kind::Stage:
                std::printf("{\"t\":%.6f,\"event\":\"stage\",\"name\":\"%s\"}\n", moment.t,
                            moment.stage.c_str());
                break;
            case Kind::Caption:
                std::printf("{\"t\":%.6f,\"event\":\"caption\",\"n\":%d}\n", moment.t, moment.n);
                break;
            case Kind::Credit:
                std::printf("{\"t\":%.6f,\"event\":\"credit\",\"n\":%d}\n", moment.t, moment.n);
                break;
            case Kind::End:
                std::printf("{\"t\":%.6f,\"event\":\"end\",\"status\":0}\n", moment.t);
                break;
        }
    }
    if (!lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        const auto at = [&](double q) {
            return lateness[std::min(lateness.size() - 1, std::size_t(q * lateness.size()))] * 1e3;
        };
        std::fprintf(stderr,
                     "floor sleeps: %zu, late by median %.3f ms, 99th percentile %.3f ms, worst "
                     "%.3f ms\n",
                     lateness.size(), at(0.5), at(0.99), lateness.back() * 1e3);
    }
    return 0;
}
