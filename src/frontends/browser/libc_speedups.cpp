// The browser build's memory comparison. The C library of Debian's
// Emscripten compares a byte at a time, and the picture sampler compares
// whole 192,000-byte pictures hundreds of times a run: eight bytes at a
// time it costs an eighth. Built with Emscripten only (it replaces the C
// library's own).
#include <cstddef>
#include <cstdint>

extern "C" int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (; n >= 8; n -= 8, p += 8, q += 8) {
        std::uint64_t x;
        std::uint64_t y;
        __builtin_memcpy(&x, p, 8);
        __builtin_memcpy(&y, q, 8);
        if (x != y) break;
    }
    for (; n > 0; --n, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}
