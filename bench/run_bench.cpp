// Whole headless runs, from start-up to the closing message, as the headless
// program makes them: without outputs, and recording the GIF.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "demo/driver.h"
#include "headless_machine.h"
#include "outputs/gif_recorder.h"

namespace codedemo::bench {
namespace {

int wholeRun(Machine& m) {
    return runDemoToEnd(m.state, m.services, m.frontend, m.sampler, m.log);
}

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "codedemo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a directory in " + pattern);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void BM_WholeRunHeadless(benchmark::State& st) {
    int pictures = 0;
    for (auto _ : st) {
        auto m = freshMachine();
        if (wholeRun(*m) != 0) {
            st.SkipWithError("the run ended with a fault");
            break;
        }
        pictures = m->sampler.pictureCount();
    }
    st.counters["pictures"] = pictures;
}
BENCHMARK(BM_WholeRunHeadless)->Unit(benchmark::kMillisecond);

// The same run with the refresh looking at a display that never changes:
// what the run costs when no picture is taken, the floor for the one above.
struct UnsampledMachine {
    UnsampledMachine() : idle(still, log), frontend({}, idle), services(display, frontend, log) {}

    RunLog log;
    Display display;
    Display still;
    PictureSampler idle;
    HeadlessFrontend frontend;
    ScreenServices services;
    DemoState state;
};

void BM_WholeRunUnsampled(benchmark::State& st) {
    for (auto _ : st) {
        auto m = std::make_unique<UnsampledMachine>();
        if (runDemoToEnd(m->state, m->services, m->frontend, m->idle, m->log) != 0) {
            st.SkipWithError("the run ended with a fault");
            break;
        }
    }
}
BENCHMARK(BM_WholeRunUnsampled)->Unit(benchmark::kMillisecond);

void BM_WholeRunWithGif(benchmark::State& st) {
    ScratchDir dir;
    const std::string path = dir.file("run.gif");
    int pictures = 0;
    for (auto _ : st) {
        auto m = freshMachine();
        GifRecorder gif(path);
        m->log.add(gif);
        if (wholeRun(*m) != 0) {
            st.SkipWithError("the run ended with a fault");
            break;
        }
        pictures = m->sampler.pictureCount();
    }
    st.counters["pictures"] = pictures;
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(path, missing);
    st.counters["gif_bytes"] = missing ? 0.0 : static_cast<double>(bytes);
}
BENCHMARK(BM_WholeRunWithGif)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace codedemo::bench
