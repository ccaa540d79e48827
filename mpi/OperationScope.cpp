/*
 * A nesting counter decides which scope does the work: the first takes the host lock and starts
 * with empty copies, inner ones only count. The page functions work on the same counter and keep
 * or return a copy only while it is above zero.
 */
#include "mpi/OperationScope.h"

#include <array>

#include "lib/TransportFailure.h"
#include "os/HostLock.h"

namespace {

// Controller numbers 0 to 31, as the port table has them.
constexpr int kControllers = 32;

int depth = 0;
std::array<std::unique_ptr<ConfigPageCommand::KeptPage>, kControllers> iocPage3;

bool known(int controller) { return controller >= 0 && controller < kControllers; }

void forgetAll() {
    for (auto& page : iocPage3) page.reset();
}

}  // namespace

OperationScope::OperationScope() {
    if (depth > 0) {
        ++depth;
        return;
    }
    lock = std::make_unique<kelpra::os::HostLock>();
    failure = lock->error();
    if (failure != 0) {
        // The scope was not counted, so its destructor must leave depth alone; it recognises this
        // by failure.
        lock.reset();
        return;
    }
    ++depth;
    outermost = true;
    clearTransportFailure();
    forgetAll();
}

OperationScope::~OperationScope() {
    if (failure != 0)
        return;
    --depth;
    // The lock member is destroyed after this body, so the copies go while it is still held.
    if (outermost)
        forgetAll();
}

namespace operationscope {

const ConfigPageCommand::KeptPage* keptIOCPage3(int controller) {
    return depth > 0 && known(controller) ? iocPage3[controller].get() : nullptr;
}

void keepIOCPage3(int controller, const ConfigPageCommand::KeptPage& page) {
    if (depth > 0 && known(controller))
        iocPage3[controller] = std::make_unique<ConfigPageCommand::KeptPage>(page);
}

void forgetPages(int controller) {
    if (known(controller))
        iocPage3[controller].reset();
}

}  // namespace operationscope
