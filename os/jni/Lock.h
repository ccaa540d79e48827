// os::Lock: the lock type of the native methods' one process-wide lock. A global of this
// type is ready before any code runs (constant-initialised).
//
// On Windows it is an SRW lock: the C++ runtime of the mingw-w64 cross build (win32 threads)
// has no std::mutex. Elsewhere it is std::mutex. Both are BasicLockable, for std::lock_guard
// (<mutex> has it in either runtime).
#pragma once

#if defined(_WIN32)

#include "os/Win32.h"

namespace os {

class Lock {
public:
    constexpr Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() { AcquireSRWLockExclusive(&srw); }
    void unlock() { ReleaseSRWLockExclusive(&srw); }

private:
    SRWLOCK srw = SRWLOCK_INIT;
};

}  // namespace os

#else

#include <mutex>

namespace os {

using Lock = std::mutex;

}  // namespace os

#endif
