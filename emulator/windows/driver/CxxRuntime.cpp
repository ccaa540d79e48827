#include "emulator/windows/driver/CxxRuntime.h"

extern "C" {
void __main();
void _pei386_runtime_relocator();
}

namespace {

// Destructors of global and function-local objects. The runtime registers them with atexit;
// the driver keeps its own list, as the atexit of the C library, imported from a DLL loaded
// far from the driver, lies beyond the reach of the runtime's 32-bit relocation.
using Exit = void (*)();
constexpr int kMaxExits = 256;
Exit exits[kMaxExits];
int exitCount = 0;
bool started = false;

}  // namespace

extern "C" int atexit(Exit exit) {
    if (exitCount == kMaxExits)
        return -1;
    exits[exitCount++] = exit;
    return 0;
}

namespace kelpra::lab {

void startCxxRuntime() {
    if (started)
        return;
    started = true;
    _pei386_runtime_relocator();
    __main();  // the global constructors
}

void stopCxxRuntime() {
    while (exitCount > 0) exits[--exitCount]();
}

}  // namespace kelpra::lab
