// IRBasicArray: one RAID volume of a controller, shown as an array holding its one logical
// drive. It keeps the bus and target id at which the controller presents the volume, the
// address of every RAID action on it.
#pragma once

#include <cstdint>

#include "model/BasicArray.h"

class IRBasicArray : public BasicArray {
public:
    IRBasicArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_, uint32_t volumeBus_,
                 uint32_t volumeID_);
    ~IRBasicArray() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;

    // Deletes each logical drive in turn, stopping at the first that fails.
    Ret deleteArray() override;

    uint32_t getVolumeBus() const { return volumeBus; }
    uint32_t getVolumeID() const { return volumeID; }

private:
    uint32_t volumeBus;
    uint32_t volumeID;
};
