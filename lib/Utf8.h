// The one rule for texts from the driver and the devices on their way out of the library
// (the configuration document, the Java strings): well-formed UTF-8 passes unchanged, and
// each byte that starts no well-formed sequence stands for one '?'.
#pragma once

#include <cstddef>

namespace utf8 {

// The character that stands for a byte starting no well-formed sequence.
inline constexpr char32_t kReplacement = U'?';

// Length of the well-formed UTF-8 sequence at s (1 to 4 bytes of the n available, n at least
// 1), or 0 when s[0] starts none: stray continuation bytes, overlong forms, surrogates and
// values above U+10FFFF are all ill-formed, and so is a sequence cut short by the end.
std::size_t sequenceLength(const unsigned char* s, std::size_t n);

struct Step {
    char32_t character;  // kReplacement for a byte that starts no sequence
    std::size_t length;  // bytes consumed, at least 1
};

// The character at s (n at least 1) and the bytes it takes.
Step next(const unsigned char* s, std::size_t n);

}  // namespace utf8
