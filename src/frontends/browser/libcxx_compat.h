// Included ahead of every source of the browser build: the C++ library of
// the Emscripten that Debian ships predates a few C++20 pieces the program
// uses, which the compiler itself already provides.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
