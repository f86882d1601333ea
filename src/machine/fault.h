// A service refusing its arguments raises a Fault carrying the period's
// message ("Illegal function call", "Overflow"); the driver turns it into
// the error stop.
#pragma once

#include <stdexcept>
#include <string>

namespace codedemo {

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";

class Fault : public std::runtime_error {
  public:
    explicit Fault(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by endProgram: unwinds every stage back to the program's entry.
struct ProgramEnd {
    int status = 0;
};

}  // namespace codedemo
