// Names in messages: as they are, or quoted so that the line stays one line
// and the shell reads the name back byte for byte.
#include "files/shown_name.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace codedemo {
namespace {

TEST(ShownName, ControlCharactersAreQuotedAsTheShellWritesThem) {
    const struct {
        std::string name, shown, quoted;
    } cases[] = {
        {"a.gif", "a.gif", "'a.gif'"},
        {"a b/é.gif", "a b/é.gif", "'a b/é.gif'"},
        {"", "''", "''"},
        {"it's", "it's", "'it'\\''s'"},
        {"a\nb/x.gif", "'a'$'\\n''b/x.gif'", "'a'$'\\n''b/x.gif'"},
        {"\na", "''$'\\n''a'", "''$'\\n''a'"},
        {"a\n\t", "'a'$'\\n\\t'", "'a'$'\\n\\t'"},
        {std::string("\0\x1b\x7f", 3), "''$'\\000\\033\\177'", "''$'\\000\\033\\177'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
        EXPECT_EQ(quotedName(c.name), c.quoted) << c.quoted;
    }
}

// What bash makes of the quoted word is the name itself.
TEST(ShownName, TheShellReadsTheNameBack) {
    std::string name = "x'";
    for (int c = 1; c < 32; ++c) name += {static_cast<char>(c), 'y'};
    name += "\x7f'\"\\$`!";
    // The word goes to bash in a script: /bin/sh may not know $'...'.
    const testing::TempDir dir;
    const std::string script = dir.path() + "/print.sh";
    std::ofstream(script) << "printf %s " << quotedName(name) << "\n";
    FILE* shell = ::popen(("bash " + script).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string read;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
        read.append(buffer, n);
    ASSERT_EQ(::pclose(shell), 0);
    EXPECT_EQ(read, name);
}

}  // namespace
}  // namespace codedemo
