// The device scan of a controller's channel.
#include <algorithm>

#include "ir/IREnclosure.h"
#include "ir/IRHardDrive.h"
#include "ir/IRSCSIChannel.h"
#include "ir/IRTapeDrive.h"
#include "lib/TransportFailure.h"
#include "model/Adapter.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/IOCPage3.h"
#include "mpi/IOCPage4.h"
#include "scsi/DeviceInquiry.h"

namespace {

// Both bus and target id must match, since the same target id on another bus is another device.
// The caller checks that the page is usable before coming here.
bool isEnclosureProcessor(const IOCPage4& page, int channelID, int targetID) {
    // The smaller of the two counts bounds the loop: with 4 listed and a maximum of 2, just
    // entries 0 and 1 are read.
    const uint16_t n = std::min<uint16_t>(page.listedSEPs(), page.getMaxSEP());
    for (uint16_t j = 0; j < n; ++j) {
        if (page.getSEPBus(j) == channelID && page.getSEPTargetID(j) == targetID)
            return true;
    }
    return false;
}

// Tells whether a registry target is already covered by page 3, so that scanDevices builds it from
// one source and not from both.
bool isRaidDisk(const IOCPage3& page, const RegistryTarget& target) {
    for (uint16_t i = 0; i < page.listedPhysDisks(); ++i) {
        if (page.getPhysDiskID(i) == target.targetID && page.getPhysDiskBus(i) == target.channelID)
            return true;
    }
    return false;
}

}  // namespace

PhysicalDevice* buildDevice(int targetID, IRSCSIChannel* channel, Adapter* adapter, const IOCPage4* enclosures) {
    const int channelID = channel->getChannelID();
    DeviceInquiry inquiry(adapter->getControllerID(), static_cast<unsigned>(channelID),
                          static_cast<unsigned>(targetID));
    // The override has to come before the switch, because it turns whatever type the inquiry gave
    // into a processor and so selects IREnclosure. Without a usable page the inquiry's own type
    // decides.
    if (enclosures != nullptr && enclosures->isOK() && isEnclosureProcessor(*enclosures, channelID, targetID))
        inquiry.setDeviceType(DeviceInquiry::kTypeProcessor);

    switch (inquiry.getDeviceType()) {
        case DeviceInquiry::kTypeDisk:
            return new IRHardDrive(adapter, channel, inquiry);
        case DeviceInquiry::kTypeTape:
            return new IRTapeDrive(adapter, channel, inquiry);
        case DeviceInquiry::kTypeProcessor:
            return new IREnclosure(adapter, channel, inquiry);
        default:
            // Other device types give null, which scanDevices takes as nothing to add.
            return nullptr;
    }
}

void scanDevices(Adapter* adapter, IRSCSIChannel* channel, std::vector<RegistryTarget> targets) {
    const IOCPage4 enclosures(adapter->getControllerID());
    const IOCPage3 raidDisks(adapter->getControllerID());

    // Physical disks go in ahead of the registry's targets, so they come first among the children
    // this scan adds.
    for (uint16_t i = 0; i < raidDisks.listedPhysDisks() && !transportFailed(); ++i) {
        if (PhysicalDevice* device = buildDevice(raidDisks.getPhysDiskID(i), channel, adapter, &enclosures))
            channel->addChild(device);
    }
    for (const RegistryTarget& target : targets) {
        // A failed transport ends the scan, but devices added so far stay in the channel.
        if (transportFailed())
            return;
        if (isRaidDisk(raidDisks, target))
            continue;
        if (PhysicalDevice* device = buildDevice(target.targetID, channel, adapter, &enclosures))
            channel->addChild(device);
    }
}
