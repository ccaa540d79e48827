/*
 * Adds a class name of its own to LogicalDrive and passes the constructor values through
 * unchanged. State, attributes, address matching and element name are inherited.
 */
#include "model/BasicLogicalDrive.h"

#include "lib/Trace.h"

BasicLogicalDrive::BasicLogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_,
                                     int32_t raidLevel_, int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_,
                                     int32_t writeCacheMode_, bool lastDriveInArray_)
    : LogicalDrive(adapter_, array_, logicalDriveID_, state_, raidLevel_, dataSpace_, paritySpace_, blockedAccess_,
                   writeCacheMode_, lastDriveInArray_) {
    trace(TraceBit::kConstruct, "Constructing BasicLogicalDrive\n");
}

BasicLogicalDrive::~BasicLogicalDrive() { trace(TraceBit::kDestruct, "Destructing BasicLogicalDrive\n"); }

bool BasicLogicalDrive::isA(const char* className) const {
    // True for BasicLogicalDrive, LogicalDrive and RaidObject, so a collection filtered by
    // LogicalDrive still lists this drive.
    return isClassName(className, "BasicLogicalDrive") || LogicalDrive::isA(className);
}

const char* BasicLogicalDrive::getClassName() const { return "BasicLogicalDrive"; }
