/*
 * Stores the figures handed to the constructor, writes them out as attributes and answers address
 * and class tests. RaidObject::findObject relies on matchesAddr to recognise an array in the tree.
 */
#include "model/Array.h"

#include "lib/Addr.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/XMLWriter.h"

Array::Array(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_, int32_t nestedLevel_)
    : adapter(adapter_), arrayID(arrayID_), size(size_), freeSpace(freeSpace_), nestedLevel(nestedLevel_) {
    trace(TraceBit::kConstruct, "Constructing Array\n");
}

Array::~Array() { trace(TraceBit::kDestruct, "Destructing Array\n"); }

bool Array::matchesAddr(const Addr& address) const {
    if (adapter == nullptr)
        return false;
    // The ids are cast to the unsigned type of the address fields; controller 1 and array 2 give
    // (1, 2, none, none, none).
    return address == Addr(static_cast<uint32_t>(adapter->getControllerID()), static_cast<uint32_t>(arrayID),
                           Addr::kNone, Addr::kNone, Addr::kNone);
}

bool Array::isA(const char* className) const { return isClassName(className, "Array") || RaidObject::isA(className); }

void Array::writeAttributes(XMLWriter& writer) {
    writer.addAttribute("arrayID", arrayID);
    writer.addAttribute("size", size);
    writer.addAttribute("freeSpace", freeSpace);
    writer.addAttribute("nestedLevel", nestedLevel);
    writer.addAttribute("stripeSize", stripeSize);
}

const char* Array::getClassName() const { return "Array"; }

const char* Array::getElementName() const { return "Array"; }

// Does no work and reports kNotSupported; being virtual, it can be overridden by a class that is
// able to delete arrays.
Ret Array::deleteArray() { return Ret(RetCode::kNotSupported); }
