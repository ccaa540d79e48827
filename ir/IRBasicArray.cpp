/*
 * Represents an array that also carries the bus and id of its volume, and deletes it by way of its
 * logical drives. The array sends no request of its own: deleteArray passes the work to each
 * IRBasicLogicalDrive child in turn.
 */
#include "ir/IRBasicArray.h"

#include <cstring>

#include "ir/IRBasicLogicalDrive.h"
#include "lib/Trace.h"

IRBasicArray::IRBasicArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_, uint32_t volumeBus_,
                           uint32_t volumeID_)
    : BasicArray(adapter_, arrayID_, size_, freeSpace_), volumeBus(volumeBus_), volumeID(volumeID_) {
    trace(TraceBit::kConstruct, "Constructing IRBasicArray\n");
}

IRBasicArray::~IRBasicArray() { trace(TraceBit::kDestruct, "Destructing IRBasicArray\n"); }

bool IRBasicArray::isA(const char* className) const {
    return isClassName(className, "IRBasicArray") || BasicArray::isA(className);
}

const char* IRBasicArray::getClassName() const { return "IRBasicArray"; }

Ret IRBasicArray::deleteArray() {
    for (RaidObject* child : getChildren()) {
        // Children of other classes are skipped, which keeps the cast below valid.
        if (std::strcmp(child->getClassName(), "IRBasicLogicalDrive") != 0)
            continue;
        const Ret result = static_cast<IRBasicLogicalDrive*>(child)->deleteLogicalDrive();
        // The first failure ends the loop and is returned; later drives are not tried.
        if (result.GetReturnCode() != RetCode::kSuccess)
            return result;
    }
    // An array without logical drives also ends here, as a success.
    return Ret(RetCode::kSuccess);
}
