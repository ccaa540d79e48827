// How the stand-in Win32 calls answer when memory runs out: as Windows does, with
// ERROR_NOT_ENOUGH_MEMORY from the call, never with an exception through the caller.
#pragma once

#include <new>
#include <stdexcept>

namespace kelpra::os {

// Runs `call`; when it (or the machine beneath it) cannot get memory, answers `outOfMemory()`.
template <typename Call, typename OutOfMemory>
auto answerWithoutThrowing(Call&& call, OutOfMemory&& outOfMemory) -> decltype(call()) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return outOfMemory();
}

}  // namespace kelpra::os
