/*
 * Represents a disk filled from its inquiry and turns requests on it into controller commands.
 * State changes become RAID actions, allowed or refused by the state and the RAID physical disk
 * number the object holds; setState itself leaves both as they were. Write cache and identify
 * requests address the disk by channel and device id instead, so they need no physical disk
 * number. The page image built here also serves the creation of volumes.
 */
#include "ir/IRHardDrive.h"

#include "ir/IRWire.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/Channel.h"
#include "model/XMLWriter.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/IOCPage2.h"
#include "mpi/RaidAction.h"
#include "scsi/ChangeWriteCache.h"
#include "scsi/DeviceInquiry.h"
#include "scsi/IdentifyDevice.h"

namespace {

// States a caller may ask for, besides the inquiry's codes.
constexpr int kStateRemoved = 0;
constexpr uint8_t kHotSparePool = 1;

}  // namespace

IRHardDrive::IRHardDrive(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry)
    : HardDrive(adapter_, channel_, inquiry.getDeviceID(), inquiry.getCapacityMB(), inquiry.getDeviceState(),
                inquiry.getVendor().c_str(), inquiry.getProduct().c_str(), inquiry.getSerialNumber().c_str(),
                inquiry.getFirmwareLevel().c_str(), inquiry.getPfaError(), inquiry.getWriteCacheValue(),
                inquiry.getCachePolicyChangeable(), false, inquiry.hasOSPartition(), inquiry.getFruNumber().c_str()),
      physDiskNum(inquiry.getPhysDiskNum()),
      GPTPartition(inquiry.hasGPTPartition()) {}

IRHardDrive::~IRHardDrive() { trace(TraceBit::kDestruct, "Destructing IRHardDrive\n"); }

bool IRHardDrive::isA(const char* className) const {
    return isClassName(className, "IRHardDrive") || HardDrive::isA(className);
}

void IRHardDrive::writeAttributes(XMLWriter& writer) {
    HardDrive::writeAttributes(writer);
    writer.addAttribute("GPTPartition", GPTPartition);
    // Written for every disk, so one outside the RAID configuration shows 255 here.
    writer.addAttribute("physDiskNum", static_cast<int>(physDiskNum));
}

const char* IRHardDrive::getClassName() const { return "IRHardDrive"; }

// Each target state accepts only certain starting states. Removing and releasing a spare send the
// same delete action and differ only in that test: a request for 129 on a disk in state 133 with
// number 3 deletes physical disk 3, while on a disk in state 137 it answers -2 and sends nothing.
Ret IRHardDrive::setState(int requested) {
    RaidAction action(adapter->getControllerID());
    const bool raidDisk = physDiskNum != kNoPhysDisk;
    // For a disk without a number this is 255, which names no physical disk; every case that uses
    // it tests raidDisk first.
    const auto number = static_cast<uint8_t>(physDiskNum);
    const Ret refused(RetCode::kBadRequest);
    switch (requested) {
        case kStateRemoved:
            if (!raidDisk || (state != DeviceInquiry::kStateFailed && state != DeviceInquiry::kStateFailedHotSpare))
                return refused;
            return action.deletePhysicalDisk(number);
        case DeviceInquiry::kStateFailed:
            if (!raidDisk || state != DeviceInquiry::kStateMember)
                return refused;
            return action.failPhysicalDisk(number);
        case DeviceInquiry::kStateOrdinary:
            if (!raidDisk || state != DeviceInquiry::kStateHotSpare)
                return refused;
            return action.deletePhysicalDisk(number);
        case DeviceInquiry::kStateHotSpare:
            // The one transition that starts from a disk without a number, because the action
            // creates the physical disk and assigns one.
            if (raidDisk || state != DeviceInquiry::kStateOrdinary)
                return refused;
            return makeHotSpare(action);
        case DeviceInquiry::kStateMember:
            if (!raidDisk || state != DeviceInquiry::kStateFailed)
                return refused;
            return action.setPhysicalDiskOnline(number);
        default:
            return Ret(RetCode::kNotSupported);
    }
}

std::array<uint8_t, irwire::kPhysDiskPageSize> IRHardDrive::physDiskImage(uint8_t ioc) const {
    // Starts all zero, so fields not set below stay 0, the hot spare pool among them. The header
    // gives the length in 32-bit words: 30 words for these 120 bytes.
    std::array<uint8_t, irwire::kPhysDiskPageSize> image{};
    image[irwire::kHeaderPageVersion] = irwire::kPhysDiskPageVersion;
    image[irwire::kHeaderPageLength] = irwire::kPhysDiskPageWords;
    image[irwire::kHeaderPageNumber] = 0;
    image[irwire::kHeaderPageType] = configpage::kTypeRaidPhysDisk;
    image[raidphysdiskpage0::kPhysDiskID] = static_cast<uint8_t>(deviceID);
    image[raidphysdiskpage0::kPhysDiskBus] = static_cast<uint8_t>(channel->getChannelID());
    image[raidphysdiskpage0::kPhysDiskIOC] = ioc;
    return image;
}

Ret IRHardDrive::makeHotSpare(RaidAction& action) {
    auto image = physDiskImage(static_cast<uint8_t>(adapter->getControllerID()));
    // A nonzero pool is what marks the disk as a spare. removeOrphanPhysDisks deletes unused
    // physical disks whose pool is 0, so without this value the new spare would count as an
    // orphan.
    image[raidphysdiskpage0::kHotSparePool] = kHotSparePool;
    uint8_t assigned = 0;  // the controller's number for the new spare is not needed
    return action.createPhysicalDisk(image.data(), assigned);
}

Ret IRHardDrive::setWriteCacheEnable(bool enable) {
    const ChangeWriteCache change(adapter->getControllerID(), static_cast<unsigned>(channel->getChannelID()),
                                  static_cast<unsigned>(deviceID), enable);
    return change.getResult();
}

Ret IRHardDrive::identify(bool on) {
    const IOCPage2 page(adapter->getControllerID());
    // A page that cannot be read says nothing about enclosure support: report the failure
    // with its driver and MPI status rather than an unsupported operation.
    if (!page.isOK())
        return page.getRet();
    // Either enclosure bit is enough. Capabilities of 0x20000004 leave 0x20000000 after the mask
    // and go on; 0x00000004 leaves 0 and is refused.
    if ((page.getCapabilities() & (irwire::kCapSesEnclosures | irwire::kCapSafteEnclosures)) == 0)
        return Ret(RetCode::kNotSupported);
    IdentifyDevice identifier(adapter->getControllerID(), channel->getChannelID(), deviceID);
    return identifier.identify(on);
}
