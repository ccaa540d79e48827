// Keeps the values a target reads from being optimised away, and checks the texts a command
// hands back: each must end within the array that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/Trace.h"

namespace kelpra::fuzz {

inline volatile uint32_t sink;

inline void keep(uint64_t value) { sink = sink + static_cast<uint32_t>(value ^ (value >> 32)); }

inline void keep(const std::string& text) {
    for (unsigned char c : text) keep(c);
}

// A zero-terminated text in an array of `capacity` bytes.
inline void keepText(const char* text, size_t capacity, const char* what) {
    const void* end = std::memchr(text, 0, capacity);
    if (end == nullptr)
        fail(what);
    keep(static_cast<uint64_t>(static_cast<const char*>(end) - text));
}

}  // namespace kelpra::fuzz
