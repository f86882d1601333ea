// The least a C++ program's start costs: loaded with the standard library,
// it does nothing. scripts/bench sets the program's whole runs beside its
// start.
#include <iostream>

int main() {
    return 0;
}
