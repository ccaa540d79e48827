/*
 * Names the generic features node and answers class tests: isA tries its own name first and then
 * hands the question to RaidObject, so both names match.
 */
#include "model/AdapterFeatures.h"

#include "lib/Trace.h"

AdapterFeatures::AdapterFeatures() { trace(TraceBit::kConstruct, "Constructing AdapterFeatures\n"); }

AdapterFeatures::~AdapterFeatures() { trace(TraceBit::kDestruct, "Destructing AdapterFeatures\n"); }

bool AdapterFeatures::isA(const char* className) const {
    return isClassName(className, "AdapterFeatures") || RaidObject::isA(className);
}

const char* AdapterFeatures::getClassName() const { return "AdapterFeatures"; }

const char* AdapterFeatures::getElementName() const { return "AdapterFeatures"; }
