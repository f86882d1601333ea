#include "video/library_words.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

namespace codedemo::video {

namespace {

// The libraries call back with no place of the program's to write to, from
// any of their threads: what they said is kept here, for the process, as
// their log and stderr are.
struct Words {
    std::mutex mutex;
    std::string line;  // the line being written to stderr
    std::optional<std::string> memoryShortage;
};

Words& words() {
    static Words kept;
    return kept;
}

bool saysMemoryRanOut(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    // A thread that cannot be made had no memory for its stack (libvpx:
    // "Tile encoder thread creation failed").
    return has("out of memory") || (has("alloc") && (has("fail") || has("error"))) ||
           (has("thread") && has("fail"));
}

// One line a library said (`part`: which part of it, if known), without
// its end, its spaces around and the words of FFmpeg's that only lead to it.
void said(std::string_view part, std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    text.erase(0, text.find_first_not_of(' '));
    constexpr std::string_view kLead = "Additional information: ";
    if (text.compare(0, kLead.size(), kLead) == 0) text.erase(0, kLead.size());
    if (!part.empty()) text = std::string(part) + ": " + text;
    Words& w = words();
    if (!w.memoryShortage && saysMemoryRanOut(text)) w.memoryShortage = std::move(text);
}

// x264's own lines come as "x264 [error]: what": kept as "x264: what".
void saidOnStderr(const std::string& line) {
    const std::size_t tag = line.find(" ["), end = line.find("]: ");
    if (tag != std::string::npos && end != std::string::npos && tag < end)
        said(line.substr(0, tag), line.substr(end + 3));
    else
        said({}, line);
}

ssize_t writeToWords(void* /*cookie*/, const char* data, std::size_t size) {
    Words& w = words();
    std::lock_guard lock(w.mutex);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            w.line += data[i];
            continue;
        }
        saidOnStderr(w.line);
        w.line.clear();
    }
    return static_cast<ssize_t>(size);
}

// Errors only, each as "<the library's part>: <what it said>".
void fromFfmpegLog(void* part, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string_view name;
    if (part != nullptr) {
        const AVClass* partClass = *static_cast<AVClass**>(part);
        if (partClass != nullptr && partClass->item_name != nullptr)
            name = partClass->item_name(part);
    }
    Words& w = words();
    std::lock_guard lock(w.mutex);
    said(name, text);
}

}  // namespace

void keepLibraryWords() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(fromFfmpegLog);
        cookie_io_functions_t functions{};
        functions.write = writeToWords;
        if (FILE* kept = ::fopencookie(nullptr, "w", functions); kept != nullptr) {
            std::setvbuf(kept, nullptr, _IOLBF, 0);
            stderr = kept;
        }
    });
}

std::optional<std::string> memoryShortage() {
    Words& w = words();
    std::lock_guard lock(w.mutex);
    return w.memoryShortage;
}

}  // namespace codedemo::video
