// The progress line of long headless renders.
#include "outputs/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace codedemo {
namespace {

// Plays one fixed run through a ProgressLine and returns everything it wrote. The inner block
// destroys the line before the file is read, so output from its destructor would be included.
std::string render(std::chrono::steady_clock::duration showAfter) {
    std::FILE* out = std::tmpfile();
    auto picture = std::make_unique<Picture>();
    {
        ProgressLine line(out, showAfter);
        line.stage(0.0, "opening");
        line.stage(1.5, "show");
        line.picture(2.25, 1, *picture);
        line.end(45.0, 0);
    }
    std::string text(4096, '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

TEST(ProgressLine, NamesTheStageAndTheTimeOnOneLineThatItEndsAtTheEnd) {
    std::string text = render(std::chrono::seconds(0));
    EXPECT_NE(text.find("rendering show"), std::string::npos) << text;
    EXPECT_NE(text.find("1.50 s"), std::string::npos) << text;
    EXPECT_NE(text.find("rendered 45.00 s"), std::string::npos) << text;
    // The first line break must also be the last character, so the stages may not start lines of
    // their own.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line, ended once";
}

// The delay is real time. The run claims 45 seconds but plays in an instant, far less than an
// hour.
TEST(ProgressLine, SaysNothingForARunShorterThanItsDelay) {
    EXPECT_EQ(render(std::chrono::hours(1)), "");
}

}  // namespace
}  // namespace codedemo
