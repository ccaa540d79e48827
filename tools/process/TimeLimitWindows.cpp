// Where the tool runs on Windows: a Win32 thread and a wait on its handle.
#include <windows.h>

#include <cmath>

#include "tools/process/TimeLimit.h"

namespace kelpra::tool {
namespace {

DWORD WINAPI runWork(LPVOID parameter) {
    (*static_cast<std::function<void()>*>(parameter))();
    return 0;
}

}  // namespace

bool runWithin(double seconds, std::function<void()> work) {
    // Left to the thread when the wait ends first: the process ends soon after.
    auto* shared = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(nullptr, 0, runWork, shared, 0, nullptr);
    if (thread == nullptr) {
        (*shared)();
        delete shared;
        return true;
    }
    const double ms = std::ceil(seconds * 1000);
    const DWORD wait = ms >= static_cast<double>(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(ms);
    const bool done = WaitForSingleObject(thread, wait) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (done)
        delete shared;
    return done;
}

}  // namespace kelpra::tool
