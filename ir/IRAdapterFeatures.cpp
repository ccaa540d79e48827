/*
 * Holds three RAID level flags, set once by the constructor, and writes them as XML attributes.
 * IRAdapter's build function derives the flags from IOC page 2 and adds the node as a child of the
 * adapter.
 */
#include "ir/IRAdapterFeatures.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

IRAdapterFeatures::IRAdapterFeatures(int32_t featRaid0_, int32_t featRaid1_, int32_t featRaid1E_)
    : featRaid0(featRaid0_), featRaid1(featRaid1_), featRaid1E(featRaid1E_) {
    trace(TraceBit::kConstruct, "Constructing IRAdapterFeatures\n");
}

IRAdapterFeatures::~IRAdapterFeatures() { trace(TraceBit::kDestruct, "Destructing IRAdapterFeatures\n"); }

// A match on the own name or on any name the base class accepts is enough.
bool IRAdapterFeatures::isA(const char* className) const {
    return isClassName(className, "IRAdapterFeatures") || AdapterFeatures::isA(className);
}

void IRAdapterFeatures::writeAttributes(XMLWriter& writer) {
    // The base class is not called here, so these three are the attributes this method writes.
    writer.addAttribute("featRaid0", static_cast<int>(featRaid0));
    writer.addAttribute("featRaid1", static_cast<int>(featRaid1));
    writer.addAttribute("featRaid1E", static_cast<int>(featRaid1E));
}

const char* IRAdapterFeatures::getClassName() const { return "IRAdapterFeatures"; }

const char* IRAdapterFeatures::getElementName() const { return "AdapterFeatures"; }
