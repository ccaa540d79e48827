// The integer types of the exported C++ interface (RaidLib, IRLib).
//
// Where the interface takes an "unsigned long" (a creation's level and size, the debug mask),
// the value is 32 bits wide. On Windows that is unsigned long itself, and the exported
// signatures must say so: a module compiled against a header written with unsigned long
// binds to those names. Elsewhere unsigned long is 64 bits, so the 32-bit type stands in.
#pragma once

#include <cstdint>

#if defined(_WIN32)
using InterfaceULong = unsigned long;
#else
using InterfaceULong = uint32_t;
#endif

static_assert(sizeof(InterfaceULong) == 4, "the interface's unsigned long is 32 bits wide");
