// OperationScope: what one library operation runs under, from its first request to its last.
//   - the host-wide lock (os/HostLock.h), so that no operation of another thread or process
//     comes between this operation's requests;
//   - a fresh transport-failure note (lib/TransportFailure.h);
//   - the operation's copies of the configuration pages that only a change of the RAID
//     configuration changes (IOC pages 2 and 3, RAID volume and physical disk pages 0): each
//     is read once, then reused by every later command of the operation (the volume walk and
//     the device scan both read a member's physical disk page; every device command learns its
//     disk's RAID role from IOC page 3). A request that changes the configuration (a RAID
//     action, a page write) drops its controller's copies, so a command after such a change
//     reads the page again; a device setting leaves the RAID configuration as it was. Outside
//     an operation every command reads its page itself.
// Scopes nest: only the outermost one takes the lock and ends the copies; the outermost
// operation clears the note.
//
// A group (kGroup) runs several operations of one caller as one: the lock is held from the
// first to the last, so nothing of another process comes between them and the copies of one
// serve the next. Each operation inside still starts with a fresh note and answers its own
// failures.
#pragma once

#include <cstdint>
#include <memory>

#include "mpi/ConfigPageCommand.h"

namespace kelpra::os {
class HostLock;
}

class OperationScope {
public:
    enum class Span { kOperation, kGroup };

    explicit OperationScope(Span span = Span::kOperation);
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
    bool operation = false;
};

namespace operationscope {

// Which page of a controller: its type, number and address.
struct PageKey {
    uint8_t type = 0;
    uint8_t number = 0;
    uint32_t address = 0;
    auto operator<=>(const PageKey&) const = default;
};

// The copy of the page kept by the current operation, or null.
const ConfigPageCommand::KeptPage* keptPage(int controller, const PageKey& key);
// Keeps a page read successfully, while an operation runs (else nothing is kept).
void keepPage(int controller, const PageKey& key, const ConfigPageCommand::KeptPage& page);
// Drops the controller's copies: a request that changes the configuration was sent to it.
void forgetPages(int controller);
// Drops every controller's copies: the controllers are numbered anew.
void forgetAllPages();

}  // namespace operationscope
