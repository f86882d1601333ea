/*
 * Hands the arguments to runApp and exits with its status.
 */
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return codedemo::runApp(args);
}
