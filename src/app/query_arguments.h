// The page's query string as the program's command line, so that the page
// takes its parameters through the very parser of the options, by the
// option table's page column: `?headless&seed=7` becomes
// `--headless --seed=7`.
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

// The query parsed as the page takes it; throws as queryArguments and
// parseCommandLine do.
ParseOutcome parsePageQuery(std::string_view query);

}  // namespace codedemo
