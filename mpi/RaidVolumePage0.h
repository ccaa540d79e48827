// RaidVolumePage0: one RAID volume's type, state, settings, size and member disks.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class RaidVolumePage0 : public ConfigPageCommand {
public:
    // The volume on bus channelID with target ID deviceID.
    RaidVolumePage0(int adapterID, int channelID, int deviceID);
    ~RaidVolumePage0() override;

    // While no page has been read: type 255, enabled, priority resync, 0 or false elsewhere.
    uint8_t getVolumeType() const;
    uint8_t getVolumeState() const;
    bool isEnabled() const;
    bool isQuiesced() const;
    bool isResyncInProgress() const;
    bool isWriteCachingEnabled() const;
    bool isPriorityResync() const;
    uint8_t getHotSparePool() const;
    uint32_t getMaxLBA() const;
    uint32_t getStripeSize() const;
    uint8_t getNumPhysDisks() const;
    // The member entries the page carries: NumPhysDisks, cut at the page's end.
    uint16_t listedMembers() const;
    // Member i while i is below NumPhysDisks and the entry lies within the page; else 0.
    uint8_t getPhysDiskNum(uint16_t i) const;
    uint8_t getPhysDiskMap(uint16_t i) const;

private:
    uint8_t memberByte(uint16_t i, uint32_t field) const;
};
