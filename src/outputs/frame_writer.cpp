#include "outputs/frame_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "outputs/output_file.h"
#include "outputs/png_writer.h"

namespace codedemo {

namespace {

long long microseconds(double t) {
    return static_cast<long long>(std::nearbyint(t * 1e6));
}

std::string seconds(long long us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

std::string fileLine(int n) {
    return "file '" + frameFileName(n) + "'\n";
}

}  // namespace

std::string frameFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", n);
    return name;
}

// Durations are rounded against the run's clock, not one by one, so the
// rounding never adds up over the list.
std::string concatList(const std::vector<TimedPicture>& pictures, double endTime) {
    std::string list = "ffconcat version 1.0\n";
    long long from = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double until = i + 1 < pictures.size() ? pictures[i + 1].t : endTime;
        const long long to = std::max(from, microseconds(until));
        list += fileLine(pictures[i].n);
        list += "duration " + seconds(to - from) + "\n";
        from = to;
    }
    // The demuxer only honours the last duration when another entry follows.
    if (!pictures.empty()) list += fileLine(pictures.back().n);
    return list;
}

FrameWriter::FrameWriter(std::string directory) : directory_(std::move(directory)) {}

void FrameWriter::picture(double t, int n, const Picture& picture) {
    if (ended_ || !failure_.empty()) return;
    try {
        OutputFile file((std::filesystem::path(directory_) / frameFileName(n)).string());
        writePng(file.writePath(), picture);
        file.commit();
        written_.push_back({n, t});
    } catch (const std::runtime_error& error) {
        failure_ = error.what();
    }
}

void FrameWriter::end(double t, int /*status*/) {
    if (ended_) return;
    ended_ = true;
    if (!failure_.empty()) throw std::runtime_error(failure_);
    writeFileAtomically((std::filesystem::path(directory_) / "frames.ffconcat").string(),
                        concatList(written_, t));
}

}  // namespace codedemo
