// A service or a stage refusing what it is handed raises a Fault carrying
// the period's message; the driver turns it into the error stop. Every
// message the program can stop with is here.
#pragma once

#include <stdexcept>
#include <string>

namespace codedemo {

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
inline constexpr const char* kOutOfData = "Out of DATA";
// The error stop's second line.
inline constexpr const char* kReturnToSystem = "Hit any key to return to system";

class Fault : public std::runtime_error {
  public:
    explicit Fault(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by endProgram: unwinds every stage back to the program's entry.
struct ProgramEnd {
    int status = 0;
};

}  // namespace codedemo
