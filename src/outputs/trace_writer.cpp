#include "outputs/trace_writer.h"

namespace codedemo {

void TraceWriter::line(double t, const char* event, const std::string& rest) {
    std::fprintf(out_, "{\"t\":%.6f,\"event\":\"%s\"%s}\n", t, event, rest.c_str());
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
    std::snprintf(field, sizeof field, ",\"late_ms\":%.3f", late * 1000.0);
    line(t, "wait", field);
}

void TraceWriter::picture(double t, int n, const Picture& /*picture*/) {
    line(t, "picture", ",\"n\":" + std::to_string(n));
}

void TraceWriter::end(double t, int status) {
    line(t, "end", ",\"status\":" + std::to_string(status));
    std::fflush(out_);
}

}  // namespace codedemo
