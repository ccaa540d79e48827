/*
 * Gives a further kind of logical drive its class name; the constructor values go through to
 * LogicalDrive unchanged.
 */
#include "model/HLogicalDrive.h"

#include "lib/Trace.h"

HLogicalDrive::HLogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_,
                             int32_t raidLevel_, int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_,
                             int32_t writeCacheMode_, bool lastDriveInArray_)
    : LogicalDrive(adapter_, array_, logicalDriveID_, state_, raidLevel_, dataSpace_, paritySpace_, blockedAccess_,
                   writeCacheMode_, lastDriveInArray_) {
    trace(TraceBit::kConstruct, "Constructing HLogicalDrive\n");
}

HLogicalDrive::~HLogicalDrive() { trace(TraceBit::kDestruct, "Destructing HLogicalDrive\n"); }

bool HLogicalDrive::isA(const char* className) const {
    // LogicalDrive holds for this class too, which lets RaidObject::findLogicalDrive pick it up by
    // class name and cast it.
    return isClassName(className, "HLogicalDrive") || LogicalDrive::isA(className);
}

const char* HLogicalDrive::getClassName() const { return "HLogicalDrive"; }
