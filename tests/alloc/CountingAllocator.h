// A replacement of the global operator new (every form) and of malloc, calloc and realloc,
// for one test program: while armed it numbers the allocations that the library makes and
// fails one of them, and it keeps track of the blocks allocated meanwhile that are not yet
// released. Allocations made inside a stand-in Win32 call (the machine's own memory) are
// neither numbered nor failed.
//
// Only for builds without sanitizers: their allocators cannot be replaced.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelpra::test::alloc {

// Starts numbering allocations from 1; allocation number `failAt` fails (0: none does).
// A failed operator new throws std::bad_alloc (or answers null in its nothrow forms); a
// failed malloc, calloc or realloc answers null.
// With `belowTheLibrary` the allocations inside stand-in Win32 calls (the machine's) are
// numbered and may fail too, as the system's memory may run out beneath the library.
void arm(uint64_t failAt, bool belowTheLibrary = false);
// Stops numbering; answers how many allocations were numbered.
uint64_t disarm();
// Whether the last armed stretch made an allocation fail.
bool injected();
// Blocks allocated while armed and not released since.
std::size_t liveBlocks();

}  // namespace kelpra::test::alloc
