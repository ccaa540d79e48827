/*
 * Gives the tree's root its names; isA tries "System" before it asks RaidObject.
 */
#include "model/System.h"

#include "lib/Trace.h"

System::System() { trace(TraceBit::kConstruct, "Constructing System\n"); }

System::~System() { trace(TraceBit::kDestruct, "Destructing System\n"); }

bool System::isA(const char* className) const { return isClassName(className, "System") || RaidObject::isA(className); }

const char* System::getClassName() const { return "System"; }

const char* System::getElementName() const { return "System"; }

// A fixed answer, independent of getChildCount(): adding children does not change it.
int System::getControllerCount() { return 0; }
