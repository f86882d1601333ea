// The browser player's entry: the page's query as the command line, then
// one run of the demo in real time (or headless, on the virtual clock), its
// trace streamed to the page. Built with Emscripten only, by
// scripts/build-web (player.mk).
#include <emscripten.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/query_arguments.h"
#include "app/run_options.h"
#include "core/demo_state.h"
#include "demo/driver.h"
#include "frontends/browser/browser_frontend.h"
#include "frontends/browser/web_page.h"
#include "frontends/headless/headless_machine.h"
#include "machine/display.h"
#include "machine/picture_sampler.h"
#include "machine/run_log.h"
#include "machine/services.h"
#include "outputs/fault_report.h"
#include "outputs/trace_writer.h"

// The page side of these lives in index.html, as `codedemoPage`.
EM_JS(double, pageTimeOfDay, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
EM_ASYNC_JS(void, pageSleep, (double ms), { await codedemoPage.sleep(ms); });
EM_JS(int, pageTakeEvents, (double* out, int most),
      { return codedemoPage.takeEvents(HEAPF64.subarray(out >> 3, (out >> 3) + 2 * most), most); });
EM_JS(void, pageShow, (const std::uint8_t* rgb),
      { codedemoPage.show(HEAPU8.subarray(rgb, rgb + 192000)); });
EM_JS(int, pageQueryLength, (), { return lengthBytesUTF8(location.search) + 1; });
EM_JS(void, pageQuery, (char* out, int size), { stringToUTF8(location.search, out, size); });
EM_JS(void, pageRefuse, (const char* line), { codedemoPage.refuse(UTF8ToString(line)); });
EM_JS(void, pageFinished, (int status, double runMs), { codedemoPage.finished(status, runMs); });

namespace codedemo {

namespace {

class BrowserPage : public WebPage {
  public:
    double nowMs() override { return emscripten_get_now(); }
    double timeOfDay() override { return pageTimeOfDay(); }
    void sleepMs(double ms) override { pageSleep(ms); }
    std::vector<PageEvent> takeEvents() override {
        std::vector<PageEvent> events;
        constexpr int kBatch = 32;
        double batch[2 * kBatch];
        for (;;) {
            const int n = pageTakeEvents(batch, kBatch);
            for (int i = 0; i < n; ++i)
                events.push_back({batch[2 * i] != 0 ? PageEvent::Kind::Pause : PageEvent::Kind::Key,
                                  batch[2 * i + 1]});
            if (n < kBatch) return events;
        }
    }
    void show(const Picture& picture) override {
        toRgb(picture, *rgb_);
        pageShow(rgb_->data());
    }

  private:
    std::unique_ptr<RgbPicture> rgb_ = std::make_unique<RgbPicture>();
};

std::string pageQueryText() {
    std::string query(static_cast<std::size_t>(pageQueryLength()), '\0');
    pageQuery(query.data(), static_cast<int>(query.size()));
    query.resize(query.find('\0'));
    return query;
}

int play(const AppOptions& options) {
    BrowserPage page;
    RunLog log;
    FaultReport faultReport(stderr);
    log.add(faultReport);
    // Standard output is the page's trace (standard_streams.js): the program's
    // `--trace -`, line by line as the run goes. A headless run is one call
    // that the page cannot look into before it returns: its trace goes over
    // in large pieces, not in a call and a decoding per line.
    TraceWriter trace(OutputFile::StandardOutput{}, !options.headless);
    log.add(trace);
    auto state = std::make_unique<DemoState>();
    int status = 0;
    if (options.headless) {
        auto machine = std::make_unique<HeadlessMachine>(log, headlessOptions(options));
        status = runDemoToEnd(*state, machine->services, machine->frontend, machine->sampler, log,
                              driverOptions(options));
        page.show(machine->sampler.lastPicture());
    } else {
        auto display = std::make_unique<Display>();
        PictureSampler sampler(*display, log);
        BrowserFrontend frontend(page, *display, sampler);
        ScreenServices services(*display, frontend, log);
        status = runDemoToEnd(*state, services, frontend, sampler, log, driverOptions(options));
        frontend.present();
    }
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
    return play(options);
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
// the picture sampler compares whole 192,000-byte pictures hundreds of times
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
