#include "outputs/frame_writer.h"

#include <algorithm>
#include <cstdio>

namespace codedemo {

namespace {

long long microseconds(double t) {
    return ticksAt(t, 1e6);
}

std::string seconds(long long us) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    return text;
}

constexpr const char* kListName = "frames.ffconcat";
constexpr const char* kFramesKind = "a frame of a run";

std::string fileLine(int n) {
    return "file '" + frameFileName(n) + "'\n";
}

}  // namespace

std::string frameFileName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", n);
    return name;
}

std::string concatList(const std::vector<TimedPicture>& pictures, double endTime) {
    std::string list = "ffconcat version 1.0\n";
    long long from = pictures.empty() ? 0 : microseconds(pictures.front().from);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const double until = i + 1 < pictures.size() ? pictures[i + 1].from : endTime;
        const long long to = std::max(from, microseconds(until));
        list += fileLine(pictures[i].n);
        list += "duration " + seconds(to - from) + "\n";
        from = to;
    }
    // The demuxer only honours the last duration when another entry follows.
    if (!pictures.empty()) list += fileLine(pictures.back().n);
    return list;
}

bool isFramesFile(std::string_view name) {
    if (name == kListName) return true;
    const std::size_t digits = name.size() - std::min(name.size(), std::size_t{4});
    if (digits < 6 || name.substr(digits) != ".png") return false;
    return std::all_of(name.begin(), name.begin() + digits,
                       [](char c) { return c >= '0' && c <= '9'; });
}

void checkFramesFolder(const std::string& directory) {
    checkReplaceableFolder(directory, isFramesFile, kFramesKind);
}

FrameWriter::FrameWriter(const std::string& directory, PictureView& view)
    : Recorder(view), folder_(directory, isFramesFile) {}

void FrameWriter::add(double from, int n, const Picture& picture) {
    if (failure_) return;
    const std::string name = frameFileName(n);
    try {
        OutputFile file(folder_.writePath(name), OutputFile::InPlace{folder_.shownPath(name)});
        png_.write(file, view().view(picture), view().aspect());
        file.commit();
        folder_.written(name);
        written_.push_back({n, from});
    } catch (const OutputFailure& error) {
        failure_ = error;
    }
}

void FrameWriter::finish(double until) {
    if (failure_) {
        folder_.discard();
        throw *failure_;
    }
    OutputFile list(folder_.writePath(kListName),
                    OutputFile::InPlace{folder_.shownPath(kListName)});
    list.write(concatList(written_, until));
    list.commit();
    folder_.commit();
}

}  // namespace codedemo
