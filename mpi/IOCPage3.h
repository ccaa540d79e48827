// IOCPage3: the IOC's list of physical disks that belong to the RAID configuration.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class IOCPage3 : public ConfigPageCommand {
public:
    // Reads the page (header request, then current page).
    explicit IOCPage3(int adapterID);
    ~IOCPage3() override;

    uint8_t getNumPhysDisks() const;
    // The entries the page carries: NumPhysDisks, cut at the page's end.
    uint16_t listedPhysDisks() const;
    // Entry i (PhysDiskID, PhysDiskBus, PhysDiskIOC, PhysDiskNum) while i is below
    // NumPhysDisks and the entry lies within the page; else null.
    const uint8_t* getPhysDisk(uint16_t i) const;
    uint8_t getPhysDiskID(uint16_t i) const;
    uint8_t getPhysDiskBus(uint16_t i) const;
    uint8_t getPhysDiskIOC(uint16_t i) const;
    uint8_t getPhysDiskNum(uint16_t i) const;

private:
    uint8_t entryByte(uint16_t i, uint32_t field) const;
};
