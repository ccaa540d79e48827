/*
 * Fixes the nesting level of an Array at kBasicLevel, so its constructor takes no level. Element
 * name and attributes stay those of Array; only the class name differs.
 */
#include "model/BasicArray.h"

#include "lib/Trace.h"

BasicArray::BasicArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_)
    : Array(adapter_, arrayID_, size_, freeSpace_, kBasicLevel) {
    trace(TraceBit::kConstruct, "Constructing BasicArray\n");
}

BasicArray::~BasicArray() { trace(TraceBit::kDestruct, "Destructing BasicArray\n"); }

bool BasicArray::isA(const char* className) const {
    return isClassName(className, "BasicArray") || Array::isA(className);
}

const char* BasicArray::getClassName() const { return "BasicArray"; }
