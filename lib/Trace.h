// The diagnostic trace: one process-wide debug mask whose bits switch groups of
// printf-formatted lines on standard error.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define KELPRA_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KELPRA_PRINTF(fmt, args)
#endif

namespace TraceBit {
inline constexpr uint32_t kNew = 0x0001;        // a builder allocates a command or tree object
inline constexpr uint32_t kDelete = 0x0002;     // a builder releases one
inline constexpr uint32_t kConstruct = 0x0010;  // an object is constructed
inline constexpr uint32_t kDestruct = 0x0020;   // an object is destroyed
inline constexpr uint32_t kRequest = 0x0100;    // request dumps before sending
inline constexpr uint32_t kReply = 0x0200;      // reply and output details
inline constexpr uint32_t kResult = 0x0400;     // each command's result code
inline constexpr uint32_t kFilter = 0x0F00;     // filter collection calls: any of these bits
}  // namespace TraceBit

// The debug mask: 0 at load, replaced whole by RaidLib::setDebugMask.
extern uint32_t debugMask;

inline bool traceOn(uint32_t bits) { return (debugMask & bits) != 0; }

// Writes one formatted line to standard error when any of `bits` is set in the mask.
// The format carries its own line end.
void trace(uint32_t bits, const char* format, ...) KELPRA_PRINTF(2, 3);

// Writes one formatted line to standard error whatever the mask holds.
void traceAlways(const char* format, ...) KELPRA_PRINTF(1, 2);

// Word dump: one line "%2x: %02x%02x%02x%02x\n" per little-endian 32-bit word of
// p[0 .. length), when any of `bits` is set. Callers keep length within their buffer;
// a trailing partial word is not dumped, since its line would show bytes past length.
void traceWords(uint32_t bits, const uint8_t* p, uint32_t length);
