#include "mpi/OperationScope.h"

#include <array>
#include <map>

#include "lib/TransportFailure.h"
#include "os/HostLock.h"

namespace {

// Controller numbers 0 to 31, as the port table has them.
constexpr int kControllers = 32;

using Pages = std::map<operationscope::PageKey, ConfigPageCommand::KeptPage>;

int depth = 0;           // scopes open, groups and operations
int operationDepth = 0;  // operation scopes open
std::array<Pages, kControllers> kept;

bool known(int controller) { return controller >= 0 && controller < kControllers; }

void forgetAll() {
    for (Pages& pages : kept) pages.clear();
}

}  // namespace

OperationScope::OperationScope(Span span) {
    if (depth == 0) {
        lock = std::make_unique<kelpra::os::HostLock>();
        failure = lock->error();
        if (failure != 0) {
            lock.reset();
            return;
        }
        outermost = true;
        forgetAll();
    }
    ++depth;
    if (span == Span::kOperation) {
        operation = true;
        if (operationDepth++ == 0)
            clearTransportFailure();
    }
}

OperationScope::~OperationScope() {
    if (failure != 0)
        return;
    if (operation)
        --operationDepth;
    --depth;
    if (outermost)
        forgetAll();
}

namespace operationscope {

const ConfigPageCommand::KeptPage* keptPage(int controller, const PageKey& key) {
    if (depth == 0 || !known(controller))
        return nullptr;
    const auto found = kept[controller].find(key);
    return found != kept[controller].end() ? &found->second : nullptr;
}

void keepPage(int controller, const PageKey& key, const ConfigPageCommand::KeptPage& page) {
    if (depth == 0 || !known(controller))
        return;
    kept[controller].insert_or_assign(key, page);
}

void forgetPages(int controller) {
    if (known(controller))
        kept[controller].clear();
}

void forgetAllPages() { forgetAll(); }

}  // namespace operationscope
