/*
 * Each event method formats only its own fields; line puts the time and event name before them and
 * closes the object.
 */
#include "outputs/trace_writer.h"

#include <algorithm>
#include <cstdio>

namespace codedemo {

TraceWriter::TraceWriter(const std::string& target, InterruptFlag* interrupt)
    : file_(target, interrupt) {}

TraceWriter::TraceWriter(OutputFile::StandardOutput out, bool live) : file_(out), live_(live) {}

// The head leaves the object open, so rest is either empty or starts with its own comma, as in
// ,"n":3.
void TraceWriter::line(double t, const char* event, const std::string& rest) {
    char head[96];
    const int n = std::snprintf(head, sizeof head, "{\"t\":%.6f,\"event\":\"%s\"", t, event);
    // snprintf returns the length it wanted, or a negative number on failure; clamping to 0
    // through 95 keeps the write inside head.
    file_.write(head, std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof head - 1));
    file_.write(rest);
    file_.write("}\n");
    if (live_) file_.flush();
}

void TraceWriter::stage(double t, std::string_view name) {
    // Stage names are the program's own identifiers: nothing to escape.
    line(t, "stage", ",\"name\":\"" + std::string(name) + "\"");
}

void TraceWriter::caption(double t, int n) {
    line(t, "caption", ",\"n\":" + std::to_string(n));
}

void TraceWriter::credit(double t, int n) {
    line(t, "credit", ",\"n\":" + std::to_string(n));
}

void TraceWriter::key(double t) {
    line(t, "key", "");
}

void TraceWriter::wait(double t, double late) {
    char field[48];
    // Seconds in, milliseconds out: 0.0125 is written as 12.500.
    std::snprintf(field, sizeof field, ",\"late_ms\":%.3f", late * 1000.0);
    line(t, "wait", field);
}

void TraceWriter::picture(double t, int n, const Picture& /*picture*/) {
    line(t, "picture", ",\"n\":" + std::to_string(n));
}

void TraceWriter::end(double t, int status) {
    line(t, "end", ",\"status\":" + std::to_string(status));
    // After the end line, so that a completed file includes it.
    file_.commit();
}

}  // namespace codedemo
