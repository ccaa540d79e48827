/*
 * Builds a PhysicalDevice whose device type is fixed at kProcessor and adds one flag to its
 * output. Address matching and the shared attributes come from the base class.
 */
#include "model/Enclosure.h"

#include "lib/Trace.h"
#include "model/XMLWriter.h"

Enclosure::Enclosure(Adapter* adapter_, Channel* channel_, int32_t deviceID_, const char* vendor_, const char* model_,
                     const char* serialNumber_, const char* firmwareLevel_, int32_t state_, const char* fruNumber_)
    : PhysicalDevice(adapter_, channel_, deviceID_, kProcessor, vendor_, model_, serialNumber_, firmwareLevel_, state_,
                     fruNumber_) {
    trace(TraceBit::kConstruct, "Constructing Enclosure\n");
}

Enclosure::~Enclosure() { trace(TraceBit::kDestruct, "Destructing Enclosure\n"); }

bool Enclosure::isA(const char* className) const {
    return isClassName(className, "Enclosure") || PhysicalDevice::isA(className);
}

void Enclosure::writeAttributes(XMLWriter& writer) {
    // The base attributes go first, so safteDataValid follows state, the last one that
    // PhysicalDevice writes.
    PhysicalDevice::writeAttributes(writer);
    writer.addAttribute("safteDataValid", safteDataValid);
}

const char* Enclosure::getClassName() const { return "Enclosure"; }

const char* Enclosure::getElementName() const { return "Enclosure"; }
