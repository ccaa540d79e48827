/*
 * Supplies only the identity of a spanned array: the constructor passes kSpannedLevel to Array,
 * and isA tests its own name before Array's. Element name and attributes are inherited.
 */
#include "model/SpannedArray.h"

#include "lib/Trace.h"

SpannedArray::SpannedArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_)
    : Array(adapter_, arrayID_, size_, freeSpace_, kSpannedLevel) {
    trace(TraceBit::kConstruct, "Constructing SpannedArray\n");
}

SpannedArray::~SpannedArray() { trace(TraceBit::kDestruct, "Destructing SpannedArray\n"); }

bool SpannedArray::isA(const char* className) const {
    return isClassName(className, "SpannedArray") || Array::isA(className);
}

const char* SpannedArray::getClassName() const { return "SpannedArray"; }
