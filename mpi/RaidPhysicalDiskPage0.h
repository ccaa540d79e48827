// RaidPhysicalDiskPage0: identity and state of one physical disk of the RAID configuration.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class RaidPhysicalDiskPage0 : public ConfigPageCommand {
public:
    // Reads the page of the physical disk numbered physDiskNum (the page address).
    RaidPhysicalDiskPage0(int adapterID, int physDiskNum);
    ~RaidPhysicalDiskPage0() override;

    // Every accessor answers 0 (false) while no page has been read.
    uint8_t getPhysDiskID() const;
    uint8_t getPhysDiskBus() const;
    uint8_t getPhysDiskIOC() const;
    uint8_t getPhysDiskNum() const;
    uint8_t getSepID() const;
    uint8_t getSepBus() const;
    uint8_t getHotSparePool() const;
    bool isOutOfSync() const;
    bool isQuiesced() const;
    uint8_t getState() const;
    uint32_t getMaxLBA() const;
    uint16_t getSmartCount() const;
};
