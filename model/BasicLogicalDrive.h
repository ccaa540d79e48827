// BasicLogicalDrive: the logical drive of a basic array.
#pragma once

#include <cstdint>

#include "model/LogicalDrive.h"

class BasicLogicalDrive : public LogicalDrive {
public:
    // LogicalDrive keeps adapter_ and array_ as bare pointers and follows them in matchesAddr, so
    // both must outlive the drive.
    BasicLogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_, int32_t raidLevel_,
                      int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_, int32_t writeCacheMode_,
                      bool lastDriveInArray_);
    ~BasicLogicalDrive() override;

    bool isA(const char* className) const override;
    // getElementName is not overridden, so the element name stays LogicalDrive.
    const char* getClassName() const override;
};
