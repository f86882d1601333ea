// Whole headless runs, from start-up to the closing message, as the headless
// program makes them: without outputs, recording the GIF, and writing the
// frames (beside the frames as they were first written, 8-bit RGB PNGs).
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/driver.h"
#include "files/output_folder.h"
#include "headless_machine.h"
#include "outputs/frame_writer.h"
#include "outputs/gif_recorder.h"
#include "outputs/recorder.h"
#include "pictures/scaled_view.h"
#include "support/temp_dir.h"

namespace codedemo::bench {
namespace {

// Times complete runs of the demo with different recorders attached, so that the costs of sampling
// pictures, recording the GIF and writing frames can be told apart. An iteration builds a new
// machine, adds a recorder to its log where one is wanted, runs the demo to its end and takes a
// non-zero status as a failed benchmark. Building and destroying the machine and the recorder are
// timed with the run. Scratch folders are made outside the loops, and file sizes and picture
// counts become counters after them.
int wholeRun(Machine& m) {
    return runDemoToEnd(m.state, m.services, m.frontend, m.sampler, m.log);
}

// Whole runs, each writing with a Writer of the display's own pixels to
// `path` (a file, or a folder that each run replaces as a run does); the
// pictures of the last run.
template <typename Writer>
int wholeRunsWriting(benchmark::State& st, const std::string& path) {
    int pictures = 0;
    for (auto _ : st) {
        auto m = freshMachine();
        ScaledView plain(kScreenWidth, kScreenHeight);
        Writer writer(path, plain);
        m->log.add(writer);
        if (wholeRun(*m) != 0) {
            st.SkipWithError("the run ended with a fault");
            break;
        }
        pictures = m->sampler.pictureCount();
    }
    return pictures;
}

void BM_WholeRunHeadless(benchmark::State& st) {
    int pictures = 0;
    for (auto _ : st) {
        auto m = freshMachine();
        if (wholeRun(*m) != 0) {
            // SkipWithError only marks the run as failed; the break is needed to leave the loop.
            st.SkipWithError("the run ended with a fault");
            break;
        }
        pictures = m->sampler.pictureCount();
    }
    st.counters["pictures"] = pictures;
}
BENCHMARK(BM_WholeRunHeadless)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

// The same run with the refresh looking at a display that never changes:
// what the run costs when no picture is taken, the floor for the one above.
struct UnsampledMachine {
    // Members are built in the order of their declaration, whatever this list says: log and both
    // displays must stay ahead of idle, idle ahead of frontend, and frontend ahead of services,
    // since the later ones are handed the earlier.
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
BENCHMARK(BM_WholeRunUnsampled)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

void BM_WholeRunWithGif(benchmark::State& st) {
    testing::TempDir dir;
    const std::string path = dir / "run.gif";
    st.counters["pictures"] = wholeRunsWriting<GifRecorder>(st, path);
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(path, missing);
    st.counters["gif_bytes"] = missing ? 0.0 : static_cast<double>(bytes);
}
BENCHMARK(BM_WholeRunWithGif)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

// An 8-bit RGB PNG by libpng, as the frames were first written: zlib's
// fastest level over the differences to the pixel before.
class RgbPngWriter {
  public:
    RgbPngWriter() { rows_.resize(kScreenHeight); }

    void write(OutputFile& file, const RgbPicture& rgb) {
        bytes_.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (info == nullptr || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw OutputFailure{file.shown(), "libpng failed"};
        }
        png_set_write_fn(png, &bytes_, append, nullptr);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        for (int y = 0; y < kScreenHeight; ++y)
            rows_[y] = const_cast<png_bytep>(&rgb[static_cast<std::size_t>(y) * kScreenWidth * 3]);
        png_set_rows(png, info, rows_.data());
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_destroy_write_struct(&png, &info);
        file.write(bytes_.data(), bytes_.size());
        file.throwIfFailed();
    }

  private:
    static void append(png_structp png, png_bytep data, png_size_t size) {
        auto& bytes = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
        bytes.insert(bytes.end(), data, data + size);
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<png_bytep> rows_;
};

// The frames as they were written before they became palette images: each
// picture converted to RGB and stored as an 8-bit RGB PNG, through the same
// folder, files and list. What the frames are measured against.
class RgbFrameWriter : public Recorder {
  public:
    RgbFrameWriter(const std::string& directory, PictureView& view)
        : Recorder(view), folder_(directory, isFramesFile) {}
    bool failed() const override { return false; }

  private:
    // The file is committed before its name is given to the folder. Only the start time is noted,
    // since the picture's end is not known yet.
    void add(double from, int n, const Picture& picture) override {
        const std::string name = frameFileName(n);
        OutputFile file(folder_.writePath(name), OutputFile::InPlace{folder_.shownPath(name)});
        toRgb(picture, *rgb_);
        png_.write(file, *rgb_);
        file.commit();
        folder_.written(name);
        written_.push_back({n, from});
    }
    // The list needs the time at which the last picture ends, so it can only be made here. The
    // folder is committed last, after the picture files and the list.
    void finish(double until) override {
        const std::string name = "frames.ffconcat";
        OutputFile list(folder_.writePath(name), OutputFile::InPlace{folder_.shownPath(name)});
        list.write(concatList(written_, until));
        list.commit();
        folder_.commit();
    }

    OutputFolder folder_;
    std::unique_ptr<RgbPicture> rgb_ = std::make_unique<RgbPicture>();
    RgbPngWriter png_;
    std::vector<TimedPicture> written_;
};

template <typename Writer>
void wholeRunWritingFrames(benchmark::State& st) {
    testing::TempDir dir;
    const std::string folder = dir / "frames";
    wholeRunsWriting<Writer>(st, folder);
    double bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        bytes += static_cast<double>(entry.file_size(error));
    st.counters["frames_bytes"] = bytes;
}

// Shares its loop with the RGB version, so that the two differ in the writer alone and their times
// and sizes can be compared.
void BM_WholeRunWithFrames(benchmark::State& st) {
    wholeRunWritingFrames<FrameWriter>(st);
}
BENCHMARK(BM_WholeRunWithFrames)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

void BM_WholeRunWithRgbFrames(benchmark::State& st) {
    wholeRunWritingFrames<RgbFrameWriter>(st);
}
BENCHMARK(BM_WholeRunWithRgbFrames)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("least", bench::leastOf);

}  // namespace
}  // namespace codedemo::bench
