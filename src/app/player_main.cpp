// The browser player's entry: the page's query as the command line, then the
// demo in real time, run after run as the viewer seeks, replays or loops it
// (or one headless run, on the virtual clock), each run's trace streamed to
// the page. Built with Emscripten only, by
// scripts/build-web (frontends/browser/player.cmake).
#include <emscripten.h>
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/query_arguments.h"
#include "app/run_options.h"
#include "core/demo_state.h"
#include "demo/driver.h"
#include "finale/swarm.h"
#include "frontends/browser/browser_frontend.h"
#include "frontends/browser/web_page.h"
#include "frontends/headless/headless_machine.h"
#include "machine/display.h"
#include "machine/drawing_record.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "outputs/fault_report.h"
#include "outputs/trace_writer.h"
#include "pictures/making_of.h"
#include "show/captions.h"

// The page side of these lives in index.html and ui.js, as `codedemoPage`.
EM_ASYNC_JS(void, pageSleep, (double ms), { await codedemoPage.sleep(ms); });
EM_JS(int, pageTakeEvents, (double* out, int most),
      { return codedemoPage.takeEvents(HEAPF64.subarray(out >> 3, (out >> 3) + 3 * most), most); });
EM_JS(void, pageShow, (const std::uint8_t* rgb, int size),
      { codedemoPage.show(HEAPU8.subarray(rgb, rgb + size)); });
EM_JS(void, pageShowView, (const std::uint8_t* rgb, int width, int height),
      { codedemoPage.showView(HEAPU8.subarray(rgb, rgb + 3 * width * height), width, height); });
EM_JS(void, pageView, (int makingOf, const char* operation, double speed),
      { codedemoPage.view(Boolean(makingOf), UTF8ToString(operation), speed); });
EM_JS(int, pageQueryLength, (), { return lengthBytesUTF8(location.search) + 1; });
EM_JS(void, pageQuery, (char* out, int size), { stringToUTF8(location.search, out, size); });
EM_JS(double, pageMoment, (), { return codedemoPage.moment(); });
EM_JS(double, pageNewSeed, (), { return crypto.getRandomValues(new Uint32Array(1))[0]; });
EM_JS(void, pageRefuse, (const char* line), { codedemoPage.refuse(UTF8ToString(line)); });
EM_JS(void, pageText, (int credit, int n, const char* text),
      { codedemoPage.text(credit ? "credit" : "caption", n, UTF8ToString(text)); });
EM_JS(void, pageRunBegins, (double seed, double startTimeOfDay, double startAt, int loop),
      { codedemoPage.runBegins(seed, startTimeOfDay, startAt, Boolean(loop)); });
EM_JS(void, pageClock, (double t, double ms, int held),
      { codedemoPage.clock(t, ms, Boolean(held)); });
EM_JS(void, pageTimeline,
      (const double* marks, int count, const double* pictures, int pictureCount, const double* keys,
       int keyCount, double end, double refreshHz),
      {
          codedemoPage.timeline(HEAPF64.slice(marks >> 3, (marks >> 3) + 3 * count),
                                HEAPF64.slice(pictures >> 3, (pictures >> 3) + pictureCount),
                                HEAPF64.slice(keys >> 3, (keys >> 3) + keyCount), end, refreshHz);
      });
EM_JS(void, pageMark, (int kind, int n), { codedemoPage.mark(kind, n); });
EM_JS(void, pageFinished, (int status, double runMs), { codedemoPage.finished(status, runMs); });

namespace codedemo {

namespace {

class BrowserPage : public WebPage {
  public:
    double nowMs() override { return emscripten_get_now(); }
    void sleepMs(double ms) override { pageSleep(ms); }
    std::vector<PageEvent> takeEvents() override {
        std::vector<PageEvent> events;
        constexpr int kBatch = 32;
        double batch[3 * kBatch];
        for (;;) {
            const int n = pageTakeEvents(batch, kBatch);
            for (int i = 0; i < n; ++i)
                events.push_back({static_cast<PageEvent::Kind>(batch[3 * i]), batch[3 * i + 1],
                                  batch[3 * i + 2]});
            if (n < kBatch) return events;
        }
    }
    void show(const Picture& picture) override {
        *shown_ = picture;
        if (makingOf_ && record_ != nullptr) {
            showMakingOfView();
            return;
        }
        toRgb(picture, *rgb_);
        pageShow(rgb_->data(), static_cast<int>(rgb_->size()));
    }
    void clock(double t, double ms, bool held) override { pageClock(t, ms, held ? 1 : 0); }

    // The run whose drawing the making-of view shows.
    void watch(const DrawingRecord* record) {
        record_ = record;
        step_.clear();
    }
    bool makingOf() const override { return makingOf_; }
    void showMakingOf(bool on) override {
        makingOf_ = on;
        tell();
    }
    void showStep(const std::string& operation) override {
        step_ = operation;
        tell();
    }
    double speed() const override { return speed_; }
    void setSpeed(double speed) override {
        speed_ = speed;
        tell();
    }

  private:
    void tell() const { pageView(makingOf_ ? 1 : 0, step_.c_str(), speed_); }
    void showMakingOfView() {
        const IndexedImage image = view_.compose({record_->display(), *shown_, *record_, step_});
        viewRgb_.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        for (std::size_t i = 0, j = 0; i < viewRgb_.size(); i += 3, ++j) {
            const Rgb& c = image.palette[image.pixels[j]];
            viewRgb_[i] = c.red;
            viewRgb_[i + 1] = c.green;
            viewRgb_[i + 2] = c.blue;
        }
        pageShowView(viewRgb_.data(), image.width, image.height);
    }

    std::unique_ptr<RgbPicture> rgb_ = std::make_unique<RgbPicture>();
    std::unique_ptr<Picture> shown_ = std::make_unique<Picture>();
    const DrawingRecord* record_ = nullptr;
    bool makingOf_ = false;
    std::string step_;
    double speed_ = 1;
    MakingOfImage view_;
    std::vector<std::uint8_t> viewRgb_;
};

// The page's marks for the timeline and the live region: what the trace
// names, as numbers the page reads by its `marks` table.
enum class Mark { Opening, Show, Finale, Swarm, Closing, Caption, Credit };

std::optional<Mark> stageMark(std::string_view name) {
    constexpr std::pair<std::string_view, Mark> kStages[] = {{"opening", Mark::Opening},
                                                             {"show", Mark::Show},
                                                             {"finale", Mark::Finale},
                                                             {"swarm", Mark::Swarm},
                                                             {"closing", Mark::Closing}};
    for (const auto& [stage, mark] : kStages)
        if (stage == name) return mark;
    return std::nullopt;
}

// A run's moments, as a headless run of the same seed, start and keys
// finds them in a few milliseconds.
class Timeline : public RunObserver {
  public:
    void stage(double t, std::string_view name) override {
        if (auto mark = stageMark(name)) add(*mark, 0, t);
    }
    void caption(double t, int n) override { add(Mark::Caption, n, t); }
    void credit(double t, int n) override { add(Mark::Credit, n, t); }
    void picture(double t, int, const Picture&) override { pictures_.push_back(t); }
    void end(double t, int) override { end_ = t; }

    void send(const std::vector<double>& keys) const {
        pageTimeline(marks_.data(), static_cast<int>(marks_.size() / 3), pictures_.data(),
                     static_cast<int>(pictures_.size()), keys.data(), static_cast<int>(keys.size()),
                     end_, kRefreshHz);
    }

  private:
    void add(Mark mark, int n, double t) {
        marks_.insert(marks_.end(), {static_cast<double>(mark), static_cast<double>(n), t});
    }

    std::vector<double> marks_;  // (mark, n, t) triples
    std::vector<double> pictures_;
    double end_ = 0;
};

struct Run {
    RunStart start;       // its seed always given
    bool paused = false;  // held at its start moment, as by the timeline
    // What the page's timeline was found for: a seek that keeps the seed,
    // the start and the keys keeps it.
    std::optional<std::vector<double>> timelineKeys;
};

void sendTimeline(Run& run, const std::vector<double>& keys) {
    if (run.timelineKeys == keys) return;
    Timeline timeline;
    HeadlessOptions headless;
    headless.startTimeOfDay = *run.start.timeOfDay;
    headless.keyTimes = keys;
    auto machine = std::make_unique<HeadlessMachine>(timeline, headless);
    auto state = std::make_unique<DemoState>();
    DriverOptions driver;
    driver.seed = run.start.seed;
    runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, timeline, driver);
    timeline.send(keys);
    run.timelineKeys = keys;
}

// What the run shows as it shows it, for the live region; and each key the
// viewer presses changes what is to come, so the timeline is found anew.
class LiveMarks : public RunObserver {
  public:
    LiveMarks(Run& run, const BrowserFrontend& frontend) : run_(run), frontend_(frontend) {}
    void stage(double, std::string_view name) override {
        if (auto mark = stageMark(name)) send(*mark, 0);
    }
    void caption(double, int n) override { send(Mark::Caption, n); }
    void credit(double, int n) override { send(Mark::Credit, n); }
    void key(double) override {
        if (frontend_.live()) sendTimeline(run_, frontend_.keysTaken());
    }

  private:
    void send(Mark mark, int n) const {
        if (frontend_.live()) pageMark(static_cast<int>(mark), n);
    }

    Run& run_;
    const BrowserFrontend& frontend_;
};

void sendTexts() {
    for (int n = 1; n <= kCaptionCount; ++n) pageText(0, n, std::string(captionText(n)).c_str());
    for (int n = 1; n <= kCreditCount; ++n) pageText(1, n, std::string(creditText(n)).c_str());
}

std::string pageQueryText() {
    std::string query(static_cast<std::size_t>(pageQueryLength()), '\0');
    pageQuery(query.data(), static_cast<int>(query.size()));
    query.resize(query.find('\0'));
    return query;
}

// Every run starts at the headless clock's time of day, so that the seed and
// the moment say all a link needs, and the run is the native headless one of
// that seed (the time of day only sets where the timer's ticks fall; a run
// that picks its own seed has no other use for it).
Run freshRun(const AppOptions& options, double startAt) {
    Run run;
    run.start = {options.seed ? *options.seed : pageNewSeed(), options.startTime, {}, startAt};
    return run;
}

// One run in real time from its plan, and what the viewer wants next: the
// same run at another moment, or a new one.
std::optional<RunRestart> playOnce(Run& run, BrowserPage& page, bool loop) {
    pageRunBegins(*run.start.seed, *run.start.timeOfDay, run.start.moment, loop ? 1 : 0);
    sendTimeline(run, run.start.keyTimes);
    RunLog log;
    FaultReport faultReport(stderr);
    log.add(faultReport);
    // Standard output is the page's trace (standard_streams.js): the program's
    // `--trace -`, line by line as the run goes.
    TraceWriter trace(OutputFile::StandardOutput{});
    log.add(trace);
    auto state = std::make_unique<DemoState>();
    auto display = std::make_unique<Display>();
    PictureSampler sampler(*display, log);
    DrawingRecord record;
    record.watch(*display);
    log.add(record);
    page.watch(&record);
    BrowserFrontend frontend(page, *display, sampler, run.start, run.paused, &record);
    LiveMarks marks(run, frontend);
    log.add(marks);
    ScreenServices services(*display, frontend, log);
    services.watchOperations(&frontend);
    DriverOptions driver;
    driver.seed = run.start.seed;
    int status = 0;
    try {
        status = runDemoToEnd(*state, services, frontend, sampler, log, driver);
    } catch (const RunRestart& restart) {
        page.watch(nullptr);
        return restart;
    } catch (const OperationReached&) {
        RunRestart next = frontend.heldAtOperation();
        page.watch(nullptr);
        return next;
    }
    page.watch(nullptr);
    frontend.present();
    pageFinished(status, 0);
    if (loop) return std::nullopt;
    const PageEvent next = frontend.waitForViewer();
    switch (next.kind) {
        case PageEvent::Kind::Seek:
            return frontend.restartAt(next.value, false);
        case PageEvent::Kind::Key:
        case PageEvent::Kind::Pause:
        case PageEvent::Kind::Toggle:
        case PageEvent::Kind::Hidden:
        case PageEvent::Kind::Shown:
        case PageEvent::Kind::View:
        case PageEvent::Kind::StepForward:
        case PageEvent::Kind::StepBack:
        case PageEvent::Kind::Speed:
            return std::nullopt;
    }
    return std::nullopt;
}

[[noreturn]] void playForever(const AppOptions& options, double startAt) {
    BrowserPage page;
    page.showMakingOf(options.view == View::pages);
    page.setSpeed(options.speed);
    sendTexts();
    Run run = freshRun(options, startAt);
    for (;;) {
        if (std::optional<RunRestart> again = playOnce(run, page, options.loop)) {
            run.start = std::move(again->start);
            run.paused = again->paused;
        } else {
            run = freshRun(options, 0);
        }
    }
}

int playHeadless(const AppOptions& options) {
    BrowserPage page;
    RunLog log;
    FaultReport faultReport(stderr);
    log.add(faultReport);
    // A headless run is one call that the page cannot look into before it
    // returns: its trace goes over in large pieces, not in a call and a
    // decoding per line.
    TraceWriter trace(OutputFile::StandardOutput{}, false);
    log.add(trace);
    auto state = std::make_unique<DemoState>();
    auto machine = std::make_unique<HeadlessMachine>(log, headlessOptions(options));
    const int status = runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler,
                                    log, driverOptions(options));
    page.show(machine->sampler.lastPicture());
    return status;
}

int runPage() {
    AppOptions options;
    try {
        options = parsePageQuery(pageQueryText()).options;
    } catch (const UsageError& e) {
        pageRefuse(refusalLine(e).c_str());
        return 2;
    } catch (const std::exception& e) {
        pageRefuse((std::string("codedemo: ") + e.what()).c_str());
        return 2;
    }
    if (options.headless) return playHeadless(options);
    const double startAt = pageMoment();
    if (std::isnan(startAt)) return 2;  // the page has said why
    playForever(options, startAt);
}

}  // namespace

}  // namespace codedemo

int main() {
    const double began = emscripten_get_now();
    const int status = codedemo::runPage();
    pageFinished(status, emscripten_get_now() - began);
    return 0;
}

// The C library of Debian's Emscripten compares memory a byte at a time, and
// the picture sampler compares whole pictures hundreds of times
// a run: eight bytes at a time it costs an eighth. (Built with -fno-builtin,
// so that the loops are not made back into a call of memcmp.)
extern "C" int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (; n >= 8; n -= 8, p += 8, q += 8) {
        std::uint64_t x;
        std::uint64_t y;
        __builtin_memcpy(&x, p, 8);
        __builtin_memcpy(&y, q, 8);
        if (x != y) break;
    }
    for (; n > 0; --n, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

// Emscripten's C library has no sync_file_range, which the output files ask
// for while they write; the player writes no file (its one output is
// standard output, the page's trace), so there is nothing to sync.
extern "C" int sync_file_range(int, off_t, off_t, unsigned) {
    return 0;
}
