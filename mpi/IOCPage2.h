// IOCPage2: the IOC's RAID capabilities and limits, and its list of active volumes.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class IOCPage2 : public ConfigPageCommand {
public:
    explicit IOCPage2(int adapterID);
    ~IOCPage2() override;

    uint32_t getCapabilities() const;
    uint8_t getNumActiveVolumes() const;
    uint8_t getMaxVolumes() const;
    uint8_t getNumActivePhysDisks() const;
    uint8_t getMaxPhysDisks() const;
    // The volume entries the page carries: NumActiveVolumes, cut at the page's end.
    uint16_t listedVolumes() const;
    // RaidVolume entry i (VolumeID, VolumeBus, VolumeIOC, VolumePageNumber, VolumeType,
    // Flags, two reserved bytes) while i is below NumActiveVolumes and the entry lies within
    // the page; else null.
    const uint8_t* getVolume(uint16_t i) const;
    uint8_t getVolumeID(uint16_t i) const;
    uint8_t getVolumeBus(uint16_t i) const;
    uint8_t getVolumeType(uint16_t i) const;
};
