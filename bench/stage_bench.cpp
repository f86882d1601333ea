// The stages one at a time, headless and with no work cost: the opening
// beside the floor of its random draws, pixel writes and page traffic, and
// single show and swarm frames.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "headless_machine.h"
#include "machine/random.h"
#include "show/show_loop.h"

namespace codedemo::bench {
namespace {

// One progress screen after every backdrop row but the first; each clears
// the work page once and copies it to the shown page once.
constexpr int kProgressScreens = kScreenHeight - 1;
constexpr std::int64_t kOpeningPageBytes = std::int64_t{kProgressScreens} * 2 * kPixelCount;

void BM_Opening(benchmark::State& st) {
    for (auto _ : st) {
        st.PauseTiming();
        auto m = machineBeforeOpening();
        st.ResumeTiming();
        buildBackdrop(m->state, m->services);
        st.PauseTiming();
        m.reset();
        st.ResumeTiming();
    }
    st.SetBytesProcessed(st.iterations() * kOpeningPageBytes);
}
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond)->ComputeStatistics("least", bench::leastOf);

// What the opening cannot do faster: draw its random numbers, one per
// pixel, and write each pixel once, then clear a page and copy it whole
// once per progress screen, with nothing else.
void BM_OpeningFloor(benchmark::State& st) {
    auto pages = std::make_unique<std::array<Page, 3>>();
    std::uint8_t* backdrop = (*pages)[0].data();
    std::uint8_t* work = (*pages)[1].data();
    std::uint8_t* shown = (*pages)[2].data();
    benchmark::DoNotOptimize(backdrop);
    benchmark::DoNotOptimize(work);
    benchmark::DoNotOptimize(shown);
    for (auto _ : st) {
        Random random;
        for (int i = 0; i < kPixelCount; ++i)
            backdrop[i] = static_cast<std::uint8_t>(random.next() * 3.0f);
        benchmark::ClobberMemory();
        for (int screen = 0; screen < kProgressScreens; ++screen) {
            std::memset(work, 0, kPixelCount);
            benchmark::ClobberMemory();
            std::memcpy(shown, work, kPixelCount);
            benchmark::ClobberMemory();
        }
    }
    st.SetBytesProcessed(st.iterations() * kOpeningPageBytes);
}
BENCHMARK(BM_OpeningFloor)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

// Frames are timed in stretches shorter than the time to the first caption
// (3.5 s) and to the stage's end, each stretch starting the stage clock
// afresh: every timed frame is an ordinary composed and presented frame,
// while the logo, the monsters and the credits carry on. About 2.6 s of
// headless clock per stretch.
constexpr int kFramesPerStretch = 48;
// The headless clock moves a tick per frame; well before it nears midnight
// the machine is prepared afresh.
constexpr double kClockLimitSeconds = 3600;

template <typename Prepare, typename Frame>
void timeFrames(benchmark::State& st, Prepare prepare, Frame frame) {
    auto m = prepare();
    int framesInStretch = 0;
    for (auto _ : st) {
        if (++framesInStretch > kFramesPerStretch) {
            st.PauseTiming();
            framesInStretch = 1;
            if (m->frontend.now() > kClockLimitSeconds)
                m = prepare();
            else
                takeStageStart(m->state, m->services);
            st.ResumeTiming();
        }
        if (!frame(*m)) {
            st.SkipWithError("a frame ended the stage");
            break;
        }
    }
}

void BM_ShowFrame(benchmark::State& st) {
    timeFrames(st, machineBeforeShow,
               [](Machine& m) { return showFrame(m.state, m.services) == FrameResult::Presented; });
}
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("least", bench::leastOf);

void BM_SwarmFrame(benchmark::State& st) {
    timeFrames(st, machineBeforeSwarm, [](Machine& m) {
        return swarmFrame(m.state, m.services) == SwarmFrameResult::Presented;
    });
}
BENCHMARK(BM_SwarmFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("least", bench::leastOf);

}  // namespace
}  // namespace codedemo::bench
