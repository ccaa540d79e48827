// The kernel's headers of the toolchain (mingw-w64's ddk/), made to compile as C++: <intrin.h>
// must come first, and the DDK's own declarations of two intrinsics, which clash with those
// of <intrin.h>, are renamed out of the way.
#pragma once

#include <intrin.h>
#define InterlockedBitTestAndSet kelpraDdkInterlockedBitTestAndSet
#define InterlockedBitTestAndReset kelpraDdkInterlockedBitTestAndReset
#include <ddk/wdm.h>
#undef InterlockedBitTestAndSet
#undef InterlockedBitTestAndReset
