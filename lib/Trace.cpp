/*
 * Formats diagnostic lines onto standard error; trace and traceWords test the mask before any
 * output, traceAlways does not.
 */
#include "lib/Trace.h"

#include <cstdarg>
#include <cstdio>

uint32_t debugMask = 0;

void trace(uint32_t bits, const char* format, ...) {
    if (!traceOn(bits))
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void traceAlways(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void traceWords(uint32_t bits, const uint8_t* p, uint32_t length) {
    if (!traceOn(bits))
        return;
    // Length 10 dumps offsets 0 and 4. Bytes go out highest first, so each line reads as the
    // word's value.
    for (uint32_t offset = 0; offset + 4 <= length; offset += 4)
        std::fprintf(stderr, "%2x: %02x%02x%02x%02x\n", offset, p[offset + 3], p[offset + 2], p[offset + 1],
                     p[offset]);
}
