// The boundary of the exported interface: nothing is thrown to a caller of RaidLib or IRLib.
#pragma once

#include <exception>

#include "lib/Ret.h"

// Runs one operation and answers its Ret. The library's own code meets exceptions only from
// the standard library when memory runs out (std::bad_alloc, or std::length_error for a size
// no allocation could serve): those answer Ret(-3). Whatever the operation had built on the
// way is owned by objects on the stack and released on the way out.
template <typename Work>
Ret withoutThrowing(Work&& work) {
    try {
        return work();
    } catch (const std::exception&) {
        return Ret(RetCode::kNoMemory);
    }
}
