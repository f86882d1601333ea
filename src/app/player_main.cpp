// The browser player's entry: the page's query as the command line, then the
// demo in real time, run after run as the viewer seeks, replays or loops it
// (or one headless run, on the virtual clock), each run's trace streamed to
// the page. Built with Emscripten only, by
// scripts/build-web (frontends/browser/player.cmake).
#include <emscripten.h>
#include <fcntl.h>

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
#include "demo/later_start.h"
#include "finale/swarm.h"
#include "finale/title.h"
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
EM_JS(int, pageFragmentLength, (), { return lengthBytesUTF8(location.hash) + 1; });
EM_JS(void, pageFragment, (char* out, int size), { stringToUTF8(location.hash, out, size); });
EM_JS(double, pageNewSeed, (), { return crypto.getRandomValues(new Uint32Array(1))[0]; });
EM_JS(void, pageRefuse, (const char* line), { codedemoPage.refuse(UTF8ToString(line)); });
EM_JS(void, pageNotice, (const char* line), { codedemoPage.notice(UTF8ToString(line)); });
EM_JS(void, pageText, (const char* kind, int n, const char* text),
      { codedemoPage.text(UTF8ToString(kind), n, UTF8ToString(text)); });
EM_JS(void, pageRunBegins,
      (double seed, double startTimeOfDay, double startAt, int loop, int fresh),
      { codedemoPage.runBegins(seed, startTimeOfDay, startAt, Boolean(loop), Boolean(fresh)); });
EM_JS(void, pageClock, (double t, double ms, int held),
      { codedemoPage.clock(t, ms, Boolean(held)); });
EM_JS(void, pageTimeline,
      (const double* marks, int count, const double* pictures, int pictureCount, const double* keys,
       int keyCount, double end, double refreshHz, const std::uint8_t* thumbnails,
       int thumbnailBytes),
      {
          codedemoPage.timeline(HEAPF64.slice(marks >> 3, (marks >> 3) + 3 * count),
                                HEAPF64.slice(pictures >> 3, (pictures >> 3) + pictureCount),
                                HEAPF64.slice(keys >> 3, (keys >> 3) + keyCount), end, refreshHz,
                                HEAPU8.slice(thumbnails, thumbnails + thumbnailBytes));
      });
EM_JS(void, pageMark, (int kind, int n), { codedemoPage.mark(kind, n); });
EM_JS(void, pageFinished, (int status, double runMs), { codedemoPage.finished(status, runMs); });

namespace codedemo {

namespace {

// The query or the fragment of the page's address.
std::string pageString(int (*length)(), void (*read)(char*, int)) {
    std::string text(static_cast<std::size_t>(length()), '\0');
    read(text.data(), static_cast<int>(text.size()));
    text.resize(text.find('\0'));
    return text;
}

// What the program says of a bad address: the command line's own line.
std::string refusalOf(const std::exception& e) {
    if (const auto* usage = dynamic_cast<const UsageError*>(&e)) return refusalLine(*usage);
    return std::string("codedemo: ") + e.what();
}

// The page's event kind for a changed address, after the frontend's own
// kinds (the last is Speed): the program reads the moment from it as from
// the address it started with, and it reaches the frontend as a seek, or
// not at all.
constexpr double kAddressChanged = static_cast<double>(PageEvent::Kind::Speed) + 1;

class BrowserPage : public WebPage {
  public:
    // The end of the run under way, which a moment asked for must be before.
    double runEnd = 0;

    double nowMs() override { return emscripten_get_now(); }
    void sleepMs(double ms) override { pageSleep(ms); }
    std::vector<PageEvent> takeEvents() override {
        std::vector<PageEvent> events;
        constexpr int kBatch = 32;
        double batch[3 * kBatch];
        for (;;) {
            const int n = pageTakeEvents(batch, kBatch);
            for (int i = 0; i < n; ++i) {
                const double* event = batch + 3 * i;
                if (event[0] != kAddressChanged)
                    events.push_back({static_cast<PageEvent::Kind>(event[0]), event[1], event[2]});
                else if (const std::optional<double> t = askedMoment())
                    events.push_back({PageEvent::Kind::Seek, event[1], *t});
            }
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
    // The moment the address now holds; a refused one is said on the page,
    // and the run goes on.
    std::optional<double> askedMoment() const {
        try {
            const AppOptions asked =
                parseCommandLine(fragmentArguments(pageString(pageFragmentLength, pageFragment)),
                                 CommandSource::page)
                    .options;
            if (!asked.startAt) return std::nullopt;
            if (auto refusal = pastTheEnd(*asked.startAt, runEnd))
                throw std::runtime_error(*refusal);
            return asked.startAt;
        } catch (const std::exception& e) {
            pageNotice(refusalOf(e).c_str());
            return std::nullopt;
        }
    }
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

// Each picture of the run small, for the track's preview: every other
// pixel of every other line, two colour values a byte (the left one in the
// high half), then the picture's 16 colours as RGB triples.
void appendThumbnail(const Picture& picture, std::vector<std::uint8_t>& out) {
    for (int y = 0; y < kScreenHeight; y += 2)
        for (int x = 0; x < kScreenWidth; x += 4) {
            const std::size_t at = static_cast<std::size_t>(y * kScreenWidth + x);
            out.push_back(
                static_cast<std::uint8_t>(picture.values[at] << 4 | picture.values[at + 2]));
        }
    for (const Rgb& c : picture.colours) out.insert(out.end(), {c.red, c.green, c.blue});
}

// A run's moments and pictures, as a headless run of the same seed, start
// and keys finds them in a few milliseconds.
class Timeline : public RunObserver {
  public:
    void stage(double t, std::string_view name) override {
        if (auto mark = stageMark(name)) add(*mark, 0, t);
    }
    void caption(double t, int n) override { add(Mark::Caption, n, t); }
    void credit(double t, int n) override { add(Mark::Credit, n, t); }
    void picture(double t, int, const Picture& picture) override {
        pictures_.push_back(t);
        appendThumbnail(picture, thumbnails_);
    }
    void end(double t, int) override { end_ = t; }

    double endTime() const { return end_; }
    void send(const std::vector<double>& keys) const {
        pageTimeline(marks_.data(), static_cast<int>(marks_.size() / 3), pictures_.data(),
                     static_cast<int>(pictures_.size()), keys.data(), static_cast<int>(keys.size()),
                     end_, kRefreshHz, thumbnails_.data(), static_cast<int>(thumbnails_.size()));
    }

  private:
    void add(Mark mark, int n, double t) {
        marks_.insert(marks_.end(), {static_cast<double>(mark), static_cast<double>(n), t});
    }

    std::vector<double> marks_;  // (mark, n, t) triples
    std::vector<double> pictures_;
    std::vector<std::uint8_t> thumbnails_;  // one after the other
    double end_ = 0;
};

struct Run {
    RunStart start;       // its seed always given
    bool paused = false;  // held at its start moment, as by the timeline
    // What the page's timeline was found for: a seek that keeps the seed,
    // the start and the keys keeps it.
    std::optional<std::vector<double>> timelineKeys;
    double end = 0;     // ... and where that run ends
    bool fresh = true;  // not the run before it seen from another moment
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
    run.end = timeline.endTime();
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

// The words the picture shows, for the live region: each caption and
// credit, the title flash's and the closing message's.
void sendTexts() {
    const auto send = [](const char* kind, int n, std::string_view text) {
        pageText(kind, n, std::string(text).c_str());
    };
    for (int n = 1; n <= kCaptionCount; ++n) send("caption", n, captionText(n));
    for (int n = 1; n <= kCreditCount; ++n) send("credit", n, creditText(n));
    send("finale", 0, titleText());
    send("closing", 0, closingText());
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
    pageRunBegins(*run.start.seed, *run.start.timeOfDay, run.start.moment, loop ? 1 : 0,
                  run.fresh ? 1 : 0);
    sendTimeline(run, run.start.keyTimes);
    page.runEnd = run.end;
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

// Returns only when the moment asked for is past the first run's end.
int playForever(const AppOptions& options) {
    BrowserPage page;
    page.showMakingOf(options.view == View::pages);
    page.setSpeed(options.speed);
    sendTexts();
    Run run = freshRun(options, options.startAt.value_or(0));
    if (options.startAt) {
        sendTimeline(run, run.start.keyTimes);
        if (auto refusal = pastTheEnd(*options.startAt, run.end)) {
            pageRefuse(("codedemo: " + *refusal).c_str());
            return 2;
        }
    }
    for (;;) {
        if (std::optional<RunRestart> again = playOnce(run, page, options.loop)) {
            run.start = std::move(again->start);
            run.paused = again->paused;
            run.fresh = false;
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
    // From a later moment, the trace holds what the program's holds.
    std::optional<EventsFrom> later;
    if (options.startAt) {
        if (auto refusal = pastTheEnd(*options.startAt, runLength(options))) {
            pageRefuse(("codedemo: " + *refusal).c_str());
            return 2;
        }
        log.add(later.emplace(*options.startAt, trace));
    } else {
        log.add(trace);
    }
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
        options = parsePageAddress(pageString(pageQueryLength, pageQuery),
                                   pageString(pageFragmentLength, pageFragment))
                      .options;
    } catch (const std::exception& e) {
        pageRefuse(refusalOf(e).c_str());
        return 2;
    }
    if (options.headless) return playHeadless(options);
    return playForever(options);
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
