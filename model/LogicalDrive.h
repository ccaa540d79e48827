// LogicalDrive: the volume that the host sees, a child of its array; its children are
// the chunks of physical disk space it occupies.
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "model/RaidObject.h"

class Adapter;
class Array;

class LogicalDrive : public RaidObject {
public:
    // The adapter and the array are not owned (both are ancestors of the drive).
    LogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_, int32_t raidLevel_,
                 int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_, int32_t writeCacheMode_,
                 bool lastDriveInArray_);
    ~LogicalDrive() override;

    // (adapter's controllerID, array's arrayID, logicalDriveID, none, none).
    bool matchesAddr(const Addr& address) const override;
    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    virtual Ret synchronize();
    virtual Ret initialize();
    virtual Ret deleteLogicalDrive();
    virtual Ret identify(bool on);

    Adapter* getAdapter() const { return adapter; }
    Array* getArray() const { return array; }
    int32_t getLogicalDriveID() const { return logicalDriveID; }
    int32_t getState() const { return state; }
    int32_t getRaidLevel() const { return raidLevel; }
    int32_t getDataSpace() const { return dataSpace; }
    int32_t getParitySpace() const { return paritySpace; }
    bool getBlockedAccess() const { return blockedAccess; }
    int32_t getWriteCacheMode() const { return writeCacheMode; }
    bool getLastDriveInArray() const { return lastDriveInArray; }

protected:
    Adapter* adapter;
    Array* array;
    int32_t logicalDriveID;
    int32_t state;
    int32_t raidLevel;
    int32_t dataSpace;
    int32_t paritySpace;
    bool blockedAccess;
    int32_t writeCacheMode;
    bool lastDriveInArray;
};
