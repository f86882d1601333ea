// The benchmark program: the usual table, then the figures the project holds
// itself to, each with its goal, as the last lines. With repetitions the
// least of each benchmark's is used (see leastOf), so that the machine's
// other work does not decide a goal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the registered benchmarks and, after the usual table, prints a short list of figures, some
// judged against goals. The library hands finished runs to the reporter, which prints them and
// keeps one measurement per benchmark function, in seconds. Once all benchmarks are done, it looks
// the measurements up by function name and prints the lines whose inputs are there. The names
// looked up must match the benchmark functions exactly, or their lines silently drop out.
struct Measured {
    double seconds = 0;  // real time per iteration
    std::map<std::string, double> counters;
};

class GoalReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) keep(run);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        printFigures();
    }

  private:
    void keep(const Run& run) {
        // A run ended by SkipWithError leaves no measurement, so the figures that need it are left
        // out.
        if (run.error_occurred) return;
        // The name must be the one the benchmarks give to ComputeStatistics. Other aggregates,
        // such as mean and median, match neither test and are dropped below.
        const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "least";
        const bool single = run.run_type == Run::RT_Iteration;
        const std::string name = run.run_name.function_name;
        // A least is taken whenever it comes, a single run only while its benchmark has no least
        // yet, so the order in which the two arrive does not matter.
        if (!least && !(single && !leasts_.contains(name))) return;
        if (least) leasts_.insert(name);
        Measured m;
        // The adjusted time is per iteration in the benchmark's own unit, and the multiplier is
        // units per second: 42 ms / 1000 = 0.042 s. Benchmarks in different units can then be
        // compared.
        m.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [key, counter] : run.counters) m.counters[key] = counter.value;
        // Without repetitions the last single run stands; with them the
        // least replaces it for good.
        measured_[name] = m;
    }

    // Empty for a benchmark that was filtered out on the command line or ended with an error, so
    // callers test the result before using it.
    std::optional<Measured> find(const std::string& name) const {
        auto it = measured_.find(name);
        if (it == measured_.end()) return std::nullopt;
        return it->second;
    }

    void figure(const char* text) { std::printf("%s\n", text); }

    // A missed goal shows only in the text: main returns 0 all the same.
    void goal(bool met, const char* text) { std::printf("%s: %s\n", text, met ? "met" : "MISSED"); }

    void printFigures() {
        char line[200];
        auto opening = find("BM_Opening");
        auto floor = find("BM_OpeningFloor");
        if (auto show = find("BM_ShowFrame")) {
            std::snprintf(line, sizeof line, "show frame = %.1f us", show->seconds * 1e6);
            figure(line);
        }
        if (auto swarm = find("BM_SwarmFrame")) {
            std::snprintf(line, sizeof line, "swarm frame = %.1f us", swarm->seconds * 1e6);
            figure(line);
        }
        if (opening) {
            std::snprintf(line, sizeof line, "opening, headless = %.2f ms", opening->seconds * 1e3);
            figure(line);
        }
        if (floor) {
            std::snprintf(line, sizeof line,
                          "floor: its random draws, pixel writes and page clears and copies = "
                          "%.2f ms",
                          floor->seconds * 1e3);
            figure(line);
        }
        // The unrounded ratio is judged, so 3.008 ms / 2 ms = 1.504 prints as 1.50 and still
        // misses.
        if (opening && floor) {
            double ratio = opening->seconds / floor->seconds;
            std::snprintf(line, sizeof line, "opening / floor = %.2f (goal <= 1.5)", ratio);
            goal(ratio <= 1.5, line);
        }
        if (auto run = find("BM_WholeRunHeadless")) {
            std::snprintf(line, sizeof line, "whole headless run = %.1f ms (goal < 50 ms)",
                          run->seconds * 1e3);
            goal(run->seconds < 0.050, line);
        }
        auto sampled = find("BM_WholeRunHeadless");
        auto unsampled = find("BM_WholeRunUnsampled");
        if (sampled && unsampled) {
            double ratio = sampled->seconds / unsampled->seconds;
            std::snprintf(line, sizeof line,
                          "whole run with its pictures / without = %.1f ms / %.1f ms = %.2f "
                          "(goal <= 1.25)",
                          sampled->seconds * 1e3, unsampled->seconds * 1e3, ratio);
            goal(ratio <= 1.25, line);
        }
        if (auto run = find("BM_WholeRunWithGif")) {
            std::snprintf(line, sizeof line,
                          "whole headless run with GIF = %.0f ms (goal < 1500 ms)",
                          run->seconds * 1e3);
            goal(run->seconds < 1.5, line);
            // Zero when the benchmark could not read the file's size, so the goal below also asks
            // for more than zero bytes. Megabytes are decimal: 8,000,000 bytes already misses.
            double bytes = run->counters["gif_bytes"];
            std::snprintf(line, sizeof line, "GIF file = %.2f MB, %.0f bytes (goal < 8 MB)",
                          bytes / 1e6, bytes);
            goal(bytes > 0 && bytes < 8e6, line);
        }
        auto frames = find("BM_WholeRunWithFrames");
        auto rgbFrames = find("BM_WholeRunWithRgbFrames");
        if (frames && rgbFrames) {
            const double bytes = frames->counters["frames_bytes"];
            const double rgbBytes = rgbFrames->counters["frames_bytes"];
            const double ratio = rgbBytes > 0 ? bytes / rgbBytes : 0;
            std::snprintf(line, sizeof line,
                          "frames / RGB frames, bytes = %.2f MB / %.2f MB = %.2f (goal <= 0.5)",
                          bytes / 1e6, rgbBytes / 1e6, ratio);
            goal(bytes > 0 && ratio <= 0.5, line);
            // The RGB time goes on top here, so larger is better: 900 ms / 400 ms = 2.25.
            const double speed = rgbFrames->seconds / frames->seconds;
            std::snprintf(line, sizeof line,
                          "whole run with frames, RGB frames / palette frames = %.0f ms / %.0f ms "
                          "= %.2f times as fast (goal >= 2)",
                          rgbFrames->seconds * 1e3, frames->seconds * 1e3, speed);
            goal(speed >= 2, line);
        }
        std::fflush(stdout);
    }

    std::map<std::string, Measured> measured_;
    std::set<std::string> leasts_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes its own flags out of argv, so whatever remains is unknown and ends the
    // program before anything is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Colour codes go only to a terminal; piped or saved output stays plain text.
    GoalReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
