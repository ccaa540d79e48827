// The mutex handles of the stand-in's synchronisation functions, for CloseHandle.
#pragma once

#include "os/Win32StandIn.h"

namespace kelpra::os {

// Closes `handle` when it is a mutex handle; false for any other handle.
bool closeMutexHandle(HANDLE handle);

}  // namespace kelpra::os
