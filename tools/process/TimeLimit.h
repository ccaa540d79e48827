// Work that must not hold the tool past a time limit (check --timeout). One file per platform
// (TimeLimitPosix.cpp, TimeLimitWindows.cpp): the Windows build's C++ runtime has no threads
// of its own.
#pragma once

#include <functional>

namespace kelpra::tool {

// Runs `work` on a thread of its own and waits at most `seconds` for it. True when it ended
// in time; false when it still runs, in which case it is left running and the caller must
// end the process without running destructors (std::_Exit) once it has reported. Where no
// thread can be started, the work runs on the caller's thread, without a limit.
bool runWithin(double seconds, std::function<void()> work);

}  // namespace kelpra::tool
