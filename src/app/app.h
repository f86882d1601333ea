// The program: command line, frontend, outputs, exit status.
#pragma once

#include <string>
#include <vector>

namespace codedemo {

int runApp(const std::vector<std::string>& args);

}  // namespace codedemo
