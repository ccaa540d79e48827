// HostLock: the host-wide lock that one library operation runs under, so that the requests
// of two processes using the library on one machine never interleave: a configuration read
// sees a change whole or not at all.
//
// On Windows it is the named mutex kHostLockName in the global namespace, shared by every
// session; a process that ends while holding it leaves it abandoned, and the next waiter
// takes it as free. Elsewhere the same Win32 calls hold the current os::Machine's operation
// lock (os/Machine.h). The lock is recursive for its thread, as a Windows mutex is.
#pragma once

#include <cstdint>

#include "os/Win32.h"

namespace kelpra::os {

inline constexpr const char* kHostLockName = "Global\\kelpra-operation";
// How long an operation waits for another's to end before it answers WAIT_TIMEOUT.
inline constexpr uint32_t kHostLockWaitMs = 60000;

class HostLock {
public:
    // Waits for the lock at most kHostLockWaitMs.
    HostLock();
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

    // 0 while the lock is held, else the Windows error: WAIT_TIMEOUT (258) when the wait
    // outlasted the limit, or the error of the failed CreateMutexA or wait.
    uint32_t error() const { return failure; }

private:
    HANDLE mutex = nullptr;
    bool held = false;
    uint32_t failure = 0;
};

}  // namespace kelpra::os
