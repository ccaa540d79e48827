/*
 * Decodes UTF-8 one step at a time: sequenceLength judges the bytes at a position, and next turns
 * the verdict into a character and a byte count. A refused byte consumes just itself, so decoding
 * resumes at the byte after it.
 */
#include "lib/Utf8.h"

namespace utf8 {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t sequenceLength(const unsigned char* s, std::size_t n) {
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Range of the second byte, narrowed below: E0 and F0 exclude overlong forms, ED surrogates,
    // F4 values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so s[1] is not read past the end.
    if (n < length || s[1] < low || s[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(s[i]))
            return 0;
    }
    return length;
}

Step next(const unsigned char* s, std::size_t n) {
    const std::size_t length = sequenceLength(s, n);
    if (length == 0)
        return {kReplacement, 1};
    // The lead byte's payload bits: 7, 5, 4 or 3 of them.
    constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t character = s[0] & kLeadMask[length];
    // C3 A9: 03 shifted by six, joined with 29, gives E9.
    for (std::size_t i = 1; i < length; ++i) character = (character << 6) | (s[i] & 0x3F);
    return {character, length};
}

}  // namespace utf8
