// The page's address as the program's command line, so that the page takes
// its parameters through the very parser of the options, by the option
// table's page column: `?headless&seed=7#t=5` becomes
// `--headless --seed=7 --start-at=5`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"

namespace codedemo {

// Takes the query with or without its leading '?'. A parameter the page has
// no use for (outputs, window settings, anything unknown) is refused with
// std::invalid_argument and a one-line message.
std::vector<std::string> queryArguments(std::string_view query);

// The fragment (with or without its '#') as options: the moment, `#t=31.5`,
// is `--start-at=31.5`, decoded as the query is. What else a fragment
// holds is not the page's and is passed over.
std::vector<std::string> fragmentArguments(std::string_view fragment);

// The whole address (its query, then its fragment) parsed as the page takes
// it; throws as queryArguments and parseCommandLine do.
ParseOutcome parsePageAddress(std::string_view query, std::string_view fragment);

}  // namespace codedemo
