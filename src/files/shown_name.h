// Names and values as a one-line message shows them. A control character
// printed raw would break the line (a newline), hide what follows (a NUL on
// the page) or move the terminal's cursor, so it is written as the shell
// would read it back: 'a'$'\n''b.gif', as GNU tools quote file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/output_failure.h"

namespace codedemo {

// In quotes, for the messages that quote what was given: 'a.gif'.
std::string quotedName(std::string_view name);

// As it is when every character prints (cannot write a/b.gif: ...), else
// quoted as quotedName does; an empty name is ''.
std::string shownName(std::string_view name);

// The failure as its message says it: "cannot write <path>: <reason>".
std::string cannotWrite(const OutputFailure& failure);

// Items as a sentence lists them: "a, b or c" (`last` joins the last two).
std::string listed(const std::vector<std::string_view>& items, std::string_view last);

}  // namespace codedemo
