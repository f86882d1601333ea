// The cases of a parameterised test, known by their names: in the list of
// tests and in a failure's message, instead of the bytes of the case.
#pragma once

#include <ostream>
#include <string>

namespace codedemo::testing {

template <typename Case>
concept NamedCase = requires(const Case& c) {
    std::string(c.name);
};

// Found for a case by argument-dependent lookup once a test file says
// `using testing::PrintTo;` where its cases are declared; being constrained,
// it is preferred to GoogleTest's own printer of bytes.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto caseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace codedemo::testing
