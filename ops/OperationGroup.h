// OperationGroup: the library operations called while it lives run as one, for a caller that
// reads several answers of one moment (the configuration, then each controller's progress).
// The host-wide lock is held from the first operation to the last, so no operation of
// another thread or process comes between them, and the pages that one operation read serve
// the next instead of being read again (until a request changes the configuration). Each
// operation still starts afresh for its own failures and answers them.
//
// The lock is held for the group's whole life: a group is for reads made one right after the
// other, never around a wait (a poll, a question to the person). When the lock cannot be
// had, the group does nothing and each operation takes the lock itself.
#pragma once

#include <cstdint>
#include <memory>

class OperationScope;

class OperationGroup {
public:
    OperationGroup();
    ~OperationGroup();
    OperationGroup(const OperationGroup&) = delete;
    OperationGroup& operator=(const OperationGroup&) = delete;

    // 0, or the Windows error with which the host-wide lock could not be taken.
    uint32_t lockError() const;

private:
    std::unique_ptr<OperationScope> scope;
};
