// The browser player's entry: the page's query as the command line, then
// one run of the demo in real time (or headless, on the virtual clock), its
// trace streamed to the page line by line. Built with Emscripten only.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "frontends/browser/browser_frontend.h"
#include "frontends/browser/query_arguments.h"
#include "frontends/browser/web_page.h"
#include "platform/display.h"
#include "platform/headless_host.h"
#include "platform/picture_sampler.h"
#include "platform/run_log.h"
#include "platform/trace_writer.h"

// The page side of these lives in index.html, as `codedemoPage`.
EM_JS(double, pageTimeOfDay, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
// The await suspends the whole C++ call stack until the page's promise settles, so the browser can
// handle input and paint in the middle of a run.
EM_ASYNC_JS(void, pageSleep, (double ms), { await codedemoPage.sleep(ms); });
// `out` is a byte address, and the shift by 3 turns it into an index of 8-byte doubles: address
// 4096 is element 512. For 32 events the view spans 64 doubles, two per event, and the page writes
// straight into the caller's array.
EM_JS(int, pageTakeEvents, (double* out, int most),
      { return codedemoPage.takeEvents(HEAPF64.subarray(out >> 3, (out >> 3) + 2 * most), most); });
EM_JS(void, pageShow, (const std::uint8_t* rgb),
      { codedemoPage.show(HEAPU8.subarray(rgb, rgb + 192000)); });
// Counts UTF-8 bytes plus one for the terminating zero: "?a=1" gives 5, no query gives 1.
EM_JS(int, pageQueryLength, (), { return lengthBytesUTF8(location.search) + 1; });
EM_JS(void, pageQuery, (char* out, int size), { stringToUTF8(location.search, out, size); });
// The length bounds the read, because the stream's buffer carries no terminating zero.
EM_JS(void, pageTrace, (const char* text, int length),
      { codedemo.trace += UTF8ToString(text, length); });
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
            // Each event is a pair: a nonzero first number means Pause, the second is when it
            // happened.
            for (int i = 0; i < n; ++i)
                events.push_back({batch[2 * i] != 0 ? PageEvent::Kind::Pause : PageEvent::Kind::Key,
                                  batch[2 * i + 1]});
            // A batch that is not full means the page has nothing left. 40 events come as 32 and
            // 8; exactly 32 take a second call that returns none.
            if (n < kBatch) return events;
        }
    }
    void show(const Picture& picture) override { pageShow(picture.data()); }
};

// The trace goes to the page a line at a time, as `--trace -` streams, and
// as whole lines: standard output would hand the page one byte at a time.
ssize_t writeTrace(void*, const char* text, std::size_t size) {
    pageTrace(text, static_cast<int>(size));
    // Reporting every byte as written keeps stdio from seeing a short write, which it would treat
    // as an error.
    return static_cast<ssize_t>(size);
}

// Returns null when the stream cannot be made, which `play` turns into an exception. The cookie is
// null because `writeTrace` keeps no state. Line buffering passes text on at each newline, or
// earlier when a line outgrows the buffer.
std::FILE* openTraceStream() {
    cookie_io_functions_t io{};
    io.write = writeTrace;
    std::FILE* stream = fopencookie(nullptr, "w", io);
    if (stream != nullptr) std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    return stream;
}

std::string pageQueryText() {
    std::string query(static_cast<std::size_t>(pageQueryLength()), '\0');
    pageQuery(query.data(), static_cast<int>(query.size()));
    // Cuts the terminating zero that `pageQuery` wrote inside the buffer; an empty query leaves an
    // empty string.
    query.resize(query.find('\0'));
    return query;
}

int play(const AppOptions& options) {
    BrowserPage page;
    Display display;
    RunLog log;
    std::FILE* traceStream = openTraceStream();
    if (traceStream == nullptr) throw std::runtime_error("cannot open the trace stream");
    TraceWriter trace(traceStream);
    log.add(trace);
    PictureSampler sampler(display, log);
    if (options.headless) {
        HeadlessHost host(headlessOptions(options), sampler);
        int status = runToEnd(host, display, sampler, log, options);
        // Closing flushes what is still buffered, so the page holds the whole trace before `main`
        // reports the end.
        std::fclose(traceStream);
        // The headless run draws nothing on the page as it goes, so its last picture is put up
        // once here.
        page.show(sampler.lastPicture());
        return status;
    }
    BrowserFrontend host(page, display, sampler);
    int status = runToEnd(host, display, sampler, log, options);
    std::fclose(traceStream);
    host.present();
    return status;
}

// A query that cannot be parsed is refused with status 2 before any display or trace stream
// exists.
int runPage() {
    AppOptions options;
    try {
        options = parseCommandLine(queryArguments(pageQueryText())).options;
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
    // The run's status reaches the page only here, since `main` itself returns 0 either way. The
    // time covers parsing the query as well as the run, sleeps included.
    pageFinished(status, emscripten_get_now() - began);
    return 0;
}
