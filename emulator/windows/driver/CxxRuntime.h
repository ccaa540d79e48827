// The C++ runtime of the driver. The kernel calls the driver's entry without the start-up
// code of a DLL, so the driver relocates itself and runs its global constructors first.
#pragma once

namespace kelpra::lab {

// Once, before any C++ object of the driver is used.
void startCxxRuntime();

// At unload: runs the destructors registered since, newest first.
void stopCxxRuntime();

}  // namespace kelpra::lab
