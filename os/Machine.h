// The machine beneath the Win32 subset of os/Win32.h, on systems other than Windows.
//
// The library calls the registry and device functions of os/Win32.h only; elsewhere than
// Windows those functions forward to the current Machine. A test or tool installs a machine
// of its own with installMachine(); until one is installed the current machine is the one
// the registered default factory builds (the emulator registers itself wherever it is linked
// in), else an empty machine.
//
// Every member is called on the caller's thread and must not throw. The registry and device
// members are called one at a time (the library is never entered by two threads at once);
// the operation lock is what keeps the operations of several threads or processes apart. Should memory run out beneath a member
// all the same, the stand-in Win32 call answers ERROR_NOT_ENOUGH_MEMORY, as Windows does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

namespace kelpra::os {

// One registry value. REG_SZ is type 1; data holds the stored bytes as the registry keeps
// them (for REG_SZ normally the text and its terminating zero).
struct RegistryValue {
    uint32_t type;
    std::string data;
};

class Machine {
public:
    virtual ~Machine() = default;

    // --- Registry: the local-machine hive, read only. ---
    // Paths are relative to the hive, backslash-separated ("HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 0"),
    // and compared without regard to case.

    // Called by RegOpenKeyExA. Answers false when the key does not exist or cannot be opened;
    // RegOpenKeyExA then fails with ERROR_FILE_NOT_FOUND.
    virtual bool openKey(const std::string& path) = 0;

    // Called by RegQueryValueExA on an open key. Answers nothing when the key has no value of
    // that name (compared without regard to case); RegQueryValueExA then fails with
    // ERROR_FILE_NOT_FOUND.
    virtual std::optional<RegistryValue> queryValue(const std::string& keyPath, const std::string& name) = 0;

    // Called by RegEnumKeyExA on an open key: the names of its direct subkeys, in enumeration
    // order. RegEnumKeyExA answers ERROR_NO_MORE_ITEMS past the last one.
    virtual std::vector<std::string> subkeys(const std::string& keyPath) = 0;

    // --- The SCSI port device \\.\ScsiN: and the miniport driver behind it. ---

    // Called by CreateFileA on "\\.\ScsiN:". Answers 0 when the port device can be opened,
    // else the Windows error code of the failed open (ERROR_FILE_NOT_FOUND, 2, for a port
    // that does not exist); CreateFileA then answers INVALID_HANDLE_VALUE with that last error.
    virtual uint32_t openPort(unsigned port) = 0;

    // Called by DeviceIoControl(IOCTL_SCSI_MINIPORT) on an open port: one miniport request of
    // `size` bytes (the SRB_IO_CONTROL header first), answered in place in the same buffer.
    // Answers 0 on success, else the Windows error code with which the request failed.
    // Whatever the buffer holds, the machine reads and writes only buffer[0 .. size).
    virtual uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) = 0;

    // --- The operation lock: the host-wide lock of os/HostLock.h. ---
    // One library operation (a configuration read, a creation, ...) holds it from its first
    // request to its last, so that no request of another operation, of this process or of
    // another one sharing the machine, comes between them.

    // Called by WaitForSingleObject on the operation mutex. Answers 0 once the calling thread
    // holds the lock, or WAIT_TIMEOUT (258) when `timeoutMs` milliseconds passed first. The
    // thread that holds it may take it again; every take needs its own unlockOperation(). The
    // default keeps the threads of this process apart; a machine that other processes share
    // keeps them apart too. Should memory run out on the way, the lock is let go again before
    // the exception leaves (WaitForSingleObject answers WAIT_FAILED then).
    virtual uint32_t lockOperation(uint32_t timeoutMs);

    // Called by ReleaseMutex: gives back one take of the calling thread. Answers false when
    // the thread holds none (nothing changes then).
    virtual bool unlockOperation();

protected:
    // Whether the calling thread holds the operation lock (for a machine that adds to it).
    bool holdsOperation();

private:
    std::recursive_timed_mutex operationLock;
    std::map<std::thread::id, int> operationTakes;  // guarded by takesGuard
    std::mutex takesGuard;
};

// Whether the calling thread is inside one of the stand-in Win32 functions right now (and so
// inside the machine, which only they call). What is allocated there stands for the memory
// of the operating system and the driver, not the library's: a test that makes the library's
// own allocations fail leaves those alone.
bool inSystemCall();

// Marks one stand-in Win32 call on the calling thread for inSystemCall(); calls may nest.
class SystemCallScope {
public:
    SystemCallScope();
    ~SystemCallScope();
    SystemCallScope(const SystemCallScope&) = delete;
    SystemCallScope& operator=(const SystemCallScope&) = delete;
};

// Makes `machine` the current machine; nullptr installs an empty machine (no registry keys,
// no ports).
void installMachine(std::shared_ptr<Machine> machine);

// The current machine (never null).
std::shared_ptr<Machine> currentMachine();

// Builds the default machine; answers null when it cannot (the empty machine stands in then).
using DefaultMachineFactory = std::shared_ptr<Machine> (*)();

// Makes `factory` the source of the default machine; a later registration replaces an earlier
// one. Called during static initialisation by a machine linked in below the library (the
// emulator's registrar), so it relies on no other static object being constructed. The
// factory runs once, on the thread of the first call of currentMachine() that finds no machine
// installed; a machine installed with installMachine() takes precedence over it.
void registerDefaultMachine(DefaultMachineFactory factory);

}  // namespace kelpra::os
