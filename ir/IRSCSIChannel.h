// IRSCSIChannel: a controller's bus 0. Its initiatorID is the controller's own SCSI id from
// SCSI port page 1; its transferSpeed is always -1. Its children are the devices the scan
// finds: the RAID disks first, then the other targets the registry lists.
#pragma once

#include <cstdint>
#include <vector>

#include "ir/Discovery.h"
#include "model/SCSIChannel.h"

class IOCPage4;
class PhysicalDevice;

class IRSCSIChannel : public SCSIChannel {
public:
    IRSCSIChannel(Adapter* adapter_, int32_t channelID_, int32_t initiatorID_, int32_t transferSpeed_);
    ~IRSCSIChannel() override;

    // The channel, or null when SCSI port page 1 cannot be read.
    static IRSCSIChannel* build(Adapter* adapter, int channelID);

    bool isA(const char* className) const override;
    const char* getClassName() const override;

    // Neither changes anything; both say so on the trace whatever the mask.
    Ret setInitiatorID(int id) override;
    Ret setTransferSpeed(int speed) override;
};

// Builds the channel's devices: IOC page 3's RAID disks in page order, then each registry
// target that page 3 does not list, in list order.
void scanDevices(Adapter* adapter, IRSCSIChannel* channel, std::vector<RegistryTarget> targets);

// The device at the target, or null for a device of no kind the tree shows. enclosures, when
// it was read, names the targets that are enclosure processors whatever they answer.
PhysicalDevice* buildDevice(int targetID, IRSCSIChannel* channel, Adapter* adapter, const IOCPage4* enclosures);
