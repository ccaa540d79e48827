// OperationScope: what one library operation runs under, from its first request to its last.
//   - the host-wide lock (os/HostLock.h), so that no operation of another thread or process
//     comes between this operation's requests;
//   - a fresh transport-failure note (lib/TransportFailure.h);
//   - the operation's copy of each controller's IOC page 3: read once, then reused by every
//     device command of the operation (each learns a disk's RAID role from it). A request
//     that changes the configuration (a RAID action, a page write) drops its controller's
//     copy, so a command after such a change reads the page again; a device setting leaves
//     the RAID roles as they were. Outside an operation every command reads the page itself.
// Scopes nest: only the outermost one takes the lock, clears the note and ends the copies.
#pragma once

#include <cstdint>
#include <memory>

#include "mpi/ConfigPageCommand.h"

namespace kelpra::os {
class HostLock;
}

class OperationScope {
public:
    OperationScope();
    ~OperationScope();
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // 0 when the operation may go on, else the Windows error with which the host-wide lock
    // could not be taken (the operation then answers -4 without a request).
    uint32_t lockError() const { return failure; }

private:
    std::unique_ptr<kelpra::os::HostLock> lock;
    uint32_t failure = 0;
    bool outermost = false;
};

namespace operationscope {

// The copy of the controller's IOC page 3 kept by the current operation, or null.
const ConfigPageCommand::KeptPage* keptIOCPage3(int controller);
// Keeps a page read successfully, while an operation runs (else nothing is kept).
void keepIOCPage3(int controller, const ConfigPageCommand::KeptPage& page);
// Drops the controller's copies: a request that changes the configuration was sent to it.
void forgetPages(int controller);

}  // namespace operationscope
