#include "os/HostLock.h"

namespace kelpra::os {

HostLock::HostLock() {
    mutex = CreateMutexA(nullptr, FALSE, kHostLockName);
    if (mutex == nullptr) {
        failure = GetLastError();
        return;
    }
    const DWORD wait = WaitForSingleObject(mutex, kHostLockWaitMs);
    // An abandoned mutex is owned by the waiter all the same: the operation that held it
    // ended with its process, and no request of it is left to come.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        held = true;
        return;
    }
    failure = wait == WAIT_TIMEOUT ? static_cast<uint32_t>(WAIT_TIMEOUT) : GetLastError();
    if (failure == 0)
        failure = ERROR_GEN_FAILURE;
}

HostLock::~HostLock() {
    if (held)
        ReleaseMutex(mutex);
    if (mutex != nullptr)
        CloseHandle(mutex);
}

}  // namespace kelpra::os
