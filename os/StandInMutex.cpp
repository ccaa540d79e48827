// The synchronisation functions of os/Win32StandIn.h: every named mutex stands for the
// operation lock of the machine that was current when it was made.
#include "os/StandInMutex.h"

#include <memory>
#include <new>

#include "os/Machine.h"
#include "os/StandInMemory.h"

namespace {

// Shares ownership of its machine, so a wait and its release reach the same lock even when
// installMachine() puts another machine in place between them.
struct MutexHandle {
    static constexpr uint32_t kTag = 0x4D555458;  // "MUTX"
    uint32_t tag = kTag;
    std::shared_ptr<kelpra::os::Machine> machine;
};

MutexHandle* asMutex(HANDLE handle) {
    // Neither value points at an object, so both are turned away before the tag is read.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* mutex = static_cast<MutexHandle*>(handle);
    return mutex->tag == MutexHandle::kTag ? mutex : nullptr;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    const kelpra::os::SystemCallScope inSystem;
    // Creation never takes the lock, so a request for initial ownership is refused. The name is
    // only tested for null: mutexes with different names still share one machine's lock.
    if (lpName == nullptr || bInitialOwner != FALSE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* mutex = new (std::nothrow) MutexHandle;
    if (mutex == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    try {
        // The first use may build the default machine here. The handle is a raw pointer, so the
        // catch has to free it.
        mutex->machine = kelpra::os::currentMachine();
    } catch (...) {
        delete mutex;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return mutex;
}

// An answer other than 0 from lockOperation() becomes WAIT_TIMEOUT, and WAIT_ABANDONED is never
// answered here.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    const kelpra::os::SystemCallScope inSystem;
    MutexHandle* mutex = asMutex(hHandle);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // A machine that runs out of memory has let the lock go again: the wait failed.
    return kelpra::os::answerWithoutThrowing(
        [&] { return mutex->machine->lockOperation(dwMilliseconds) == 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT; },
        [] {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return WAIT_FAILED;
        });
}

BOOL ReleaseMutex(HANDLE hMutex) {
    const kelpra::os::SystemCallScope inSystem;
    MutexHandle* mutex = asMutex(hMutex);
    if (mutex == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Fails without touching the lock when the calling thread has no take left, such as on a
    // second release after a single wait.
    if (!mutex->machine->unlockOperation()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

namespace kelpra::os {

// Closing gives back no take, so a holder calls ReleaseMutex first, as HostLock's destructor does.
// The machine is destroyed here if this handle was its last owner.
bool closeMutexHandle(HANDLE handle) {
    MutexHandle* mutex = asMutex(handle);
    if (mutex == nullptr)
        return false;
    mutex->tag = 0;
    delete mutex;
    return true;
}

}  // namespace kelpra::os
