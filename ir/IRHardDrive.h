// IRHardDrive: a disk on an IR controller's channel, filled from its inquiry. A RAID member
// or hot spare carries its RAID physical disk number; any other disk 255.
#pragma once

#include <array>
#include <cstdint>

#include "ir/IRWire.h"
#include "model/HardDrive.h"

class DeviceInquiry;
class RaidAction;

class IRHardDrive : public HardDrive {
public:
    static constexpr uint32_t kNoPhysDisk = 255;

    IRHardDrive(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry);
    ~IRHardDrive() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;

    // Moves the disk to another state through a RAID action: 0 remove from the RAID
    // configuration, 8 fail, 129 release a hot spare, 133 make a hot spare, 137 bring online.
    // -2 when the disk's current state does not allow it, -1 for any other state.
    Ret setState(int state) override;
    Ret setWriteCacheEnable(bool enable) override;
    // Through the controller's enclosure processor; -1 on a controller without enclosures.
    Ret identify(bool on) override;

    // The RAID physical disk page 0 image that makes this disk a RAID physical disk, with
    // PhysDiskIOC `ioc`; all other fields 0.
    std::array<uint8_t, irwire::kPhysDiskPageSize> physDiskImage(uint8_t ioc) const;

    uint32_t getPhysDiskNum() const { return physDiskNum; }
    bool getGPTPartition() const { return GPTPartition; }

private:
    Ret makeHotSpare(RaidAction& action);

    uint32_t physDiskNum;
    bool GPTPartition;
};
