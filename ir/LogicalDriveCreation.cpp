// Creating a logical drive: a new RAID volume over free disks of one controller.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "ir/IRAdapter.h"
#include "ir/IRBasicLogicalDrive.h"
#include "ir/IRHardDrive.h"
#include "ir/IRWire.h"
#include "ir/PageEntries.h"
#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "model/Channel.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOCPage3.h"
#include "mpi/RaidAction.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "mpi/RaidVolumePage0.h"
#include "scsi/DeviceInquiry.h"

namespace {

constexpr uint32_t kSectorsPerMB = 2048;
// The write cache value that counts as on when create() decides whether the volume may cache
// writes.
constexpr int32_t kWriteCacheOn = 4;
// The 10 fixed words take 40 bytes and each member entry 4, so six members need 64 bytes.
constexpr uint32_t kMaxVolumePageSize = 40 + 4 * irwire::kMaxVolumeMembers;

Ret refuse(int32_t apiCode) { return IRBasicLogicalDrive::refusal(apiCode); }

// Expects a level that create() has already accepted: whatever is not RAID 1 is held to the RAID
// 1E range of 3 to 6 disks.
bool memberCountFits(uint32_t level, std::size_t count) {
    if (level == IRBasicLogicalDrive::kRaid1)
        return count == 2;
    return count >= 3 && count <= IRBasicLogicalDrive::kMaxCreationMembers;
}

// Arrays hang below the configuration node, not the adapter itself, so they are counted there; an
// adapter without that node counts as having none.
int arrayCount(IRAdapter* adapter) {
    for (RaidObject* child : adapter->getChildren()) {
        if (std::strcmp(child->getClassName(), "IRConfig") == 0)
            return child->getChildCount();
    }
    return 0;
}

using VolumeImage = std::array<uint8_t, kMaxVolumePageSize>;

// The RAID volume page 0 image of the new volume; one member entry per created disk.
void fillVolumeImage(VolumeImage& volume, uint8_t volumeBus, uint8_t volumeID, uint16_t iocNumber, uint32_t level,
                     uint32_t size, bool everyCacheOn, const std::vector<uint8_t>& disks) {
    const bool mirror = level == static_cast<uint32_t>(IRBasicLogicalDrive::kRaid1);
    // The cap keeps the member loop inside the fixed-size image even if a longer list were passed.
    const std::size_t count = std::min<std::size_t>(disks.size(), irwire::kMaxVolumeMembers);
    volume[irwire::kHeaderPageVersion] = irwire::kVolumePageVersion;
    // Only the entries in use count towards the length: three members give 13 words, or 52 bytes,
    // of the 64-byte image.
    volume[irwire::kHeaderPageLength] = static_cast<uint8_t>(count + irwire::kVolumePageFixedWords);
    volume[irwire::kHeaderPageNumber] = 0;
    volume[irwire::kHeaderPageType] = configpage::kTypeRaidVolume;
    volume[raidvolumepage0::kVolumeID] = volumeID;
    volume[raidvolumepage0::kVolumeBus] = volumeBus;
    volume[raidvolumepage0::kVolumeIOC] = static_cast<uint8_t>(iocNumber);
    volume[raidvolumepage0::kVolumeType] = mirror ? irwire::kVolumeTypeMirroring : irwire::kVolumeTypeEnhancedMirroring;
    uint16_t settings = irwire::kSettingAutoConfigure | raidvolumepage0::kSettingPriorityResync;
    if (everyCacheOn)
        settings |= raidvolumepage0::kSettingWriteCaching;
    le::put16(settings, volume.data() + raidvolumepage0::kSettings);
    volume[raidvolumepage0::kHotSparePool] = irwire::kNoHotSparePool;
    // MaxLBA is the number of the last block, hence the minus one: 1000 MB is 2048000 sectors, and
    // the last is 2047999. create() has already refused sizes that would not fit in 32 bits.
    le::put32(static_cast<uint32_t>(static_cast<uint64_t>(size) * kSectorsPerMB - 1),
              volume.data() + raidvolumepage0::kMaxLBA);
    le::put32(0, volume.data() + raidvolumepage0::kStripeSize);
    volume[raidvolumepage0::kNumPhysDisks] = static_cast<uint8_t>(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t entry = raidvolumepage0::kMembers + raidvolumepage0::kMemberSize * k;
        // Mirror members are numbered from 1 and enhanced mirror members from 0: two RAID 1 disks
        // get 1 and 2, three RAID 1E disks get 0, 1 and 2.
        volume[entry + raidvolumepage0::kMemberPhysDiskMap] = static_cast<uint8_t>(mirror ? k + 1 : k);
        volume[entry + raidvolumepage0::kMemberPhysDiskNum] = disks[k];
    }
}

// Deletes the newest disk first and ignores the results, so one failed deletion does not stop the
// others and the caller can still return the failure that led here.
void undo(RaidAction& action, const std::vector<uint8_t>& created) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) action.deletePhysicalDisk(*it);
}

}  // namespace

Ret IRBasicLogicalDrive::refusal(int32_t apiCode) {
    Ret answer(RetCode::kBadRequest);
    answer.SetAPIReturnCode(apiCode);
    return answer;
}

// Works in two phases. Every check on the request comes first and reads only the tree, so a
// refusal leaves the controller untouched. Then orphans are removed, one physical disk is created
// per member, and the volume is made over their numbers; a failure in either creation step deletes
// the disks made so far and returns that step's answer. The largest size accepted is 2097152 MB,
// whose last block is 4294967295.
Ret IRBasicLogicalDrive::create(IRAdapter* adapter, Addr, uint32_t level, AddrCollection devices, uint32_t size) {
    // A volume's MaxLBA is 32 bits: a size beyond it cannot be made and would wrap.
    if (size == 0 || static_cast<uint64_t>(size) * kSectorsPerMB - 1 > UINT32_MAX)
        return refuse(kCreateNoSize);
    if (level != static_cast<uint32_t>(kRaid1) && level != static_cast<uint32_t>(kRaid1E))
        return refuse(kCreateBadLevel);
    const std::size_t count = devices.size();
    if (!memberCountFits(level, count))
        return refuse(kCreateBadMemberCount);
    // Both levels store the data twice, so the members share double the size, rounded down: 1000
    // MB needs 1000 MB on each of two disks, or 666 MB on each of three. The count check above
    // also rules out a division by zero.
    const uint32_t perMember = static_cast<uint32_t>((static_cast<uint64_t>(size) * 2) / count);
    if (arrayCount(adapter) >= adapter->getLimit(2))
        return refuse(kCreateTooManyArrays);

    std::vector<IRHardDrive*> members;
    bool everyCacheOn = true;
    for (std::size_t k = 0; k < count; ++k) {
        RaidObject* object = adapter->findObject(devices.elementAt(k));
        if (object == nullptr)
            return refuse(kCreateNoSuchDevice);
        if (!object->isA("IRHardDrive"))
            return refuse(kCreateNotHardDrive);
        auto* disk = static_cast<IRHardDrive*>(object);
        // A disk named twice would be in use by the volume already: refused before the
        // controller is asked to make two physical disks of it.
        if (disk->getState() != DeviceInquiry::kStateOrdinary ||
            std::find(members.begin(), members.end(), disk) != members.end())
            return refuse(kCreateDeviceInUse);
        if (disk->getSize() < perMember)
            return refuse(kCreateDeviceTooSmall);
        // A disk with its cache off is still accepted, but a single one is enough to create the
        // volume without write caching.
        if (disk->getWriteCacheEnable() != kWriteCacheOn)
            everyCacheOn = false;
        members.push_back(disk);
    }
    // The volume appears at the address of the first disk listed, so the order of the list
    // matters. The count check guarantees that there is a first member.
    const auto volumeBus = static_cast<uint8_t>(members[0]->getChannel()->getChannelID());
    const auto volumeID = static_cast<uint8_t>(members[0]->getDeviceID());

    // Must stay after the checks, so that a refused request deletes nothing, and before the
    // creations below: new disks belong to no volume yet and have pool 0, so they would be taken
    // for orphans themselves.
    removeOrphanPhysDisks(adapter);

    RaidAction action(adapter->getControllerID());
    // Room for every number first: once a disk exists on the controller, nothing may stop
    // for want of memory before the volume is made or the disks are undone.
    std::vector<uint8_t> created;
    created.reserve(members.size());
    for (IRHardDrive* member : members) {
        const auto image = member->physDiskImage(static_cast<uint8_t>(adapter->getIOCNumber()));
        uint8_t number = 0;
        const Ret made = action.createPhysicalDisk(image.data(), number);
        if (made.GetReturnCode() != RetCode::kSuccess) {
            // The failed disk is not in the list: if the third creation fails, the second disk is
            // deleted and then the first.
            undo(action, created);
            return made;
        }
        created.push_back(number);
    }

    VolumeImage volume{};
    // The numbers are in member order, so the first entry of the image belongs to the disk whose
    // address the volume takes.
    fillVolumeImage(volume, volumeBus, volumeID, adapter->getIOCNumber(), level, size, everyCacheOn, created);

    const bool gpt = members[0]->getGPTPartition();
    const Ret made = action.createVolume(volumeBus, volumeID, volume.data(), gpt);
    if (made.GetReturnCode() != RetCode::kSuccess)
        undo(action, created);
    return made;
}

namespace {

// The physical disk numbers that the controller's active volumes use.
std::set<uint8_t> disksInUse(int controller, const IOCPage2& page2) {
    std::set<uint8_t> used;
    // The search starts at the index given, and a negative result ends it; passing i + 1 steps
    // past the volume just handled.
    for (int i = nextActiveVolume(page2, 0); i >= 0; i = nextActiveVolume(page2, i + 1)) {
        const uint8_t* entry = page2.getVolume(static_cast<uint16_t>(i));
        trace(TraceBit::kNew, "new RaidVolumePage0\n");
        const RaidVolumePage0 volume(controller, entry[iocpage2::kVolumeBus], entry[iocpage2::kVolumeID]);
        if (volume.isOK()) {
            for (uint16_t j = 0; j < volume.listedMembers(); ++j) used.insert(volume.getPhysDiskNum(j));
        }
        trace(TraceBit::kDelete, "delete RaidVolumePage0\n");
    }
    return used;
}

}  // namespace

void removeOrphanPhysDisks(IRAdapter* adapter) {
    const int controller = adapter->getControllerID();
    const IOCPage2 page2(controller);
    const IOCPage3 page3(controller);
    // Both pages are needed before anything is deleted: page 3 lists the candidates, and without
    // page 2 no disk could be shown to be in use.
    if (!page2.isOK() || !page3.isOK())
        return;
    const std::set<uint8_t> used = disksInUse(controller, page2);
    for (uint16_t i = 0; i < page3.listedPhysDisks(); ++i) {
        trace(TraceBit::kNew, "new RaidPhysicalDiskPage0\n");
        const RaidPhysicalDiskPage0 disk(controller, page3.getPhysDiskNum(i));
        const uint8_t number = page3.getPhysDiskNum(i);
        // All three tests must hold. If page 3 lists disks 0, 1 and 4 and a volume uses 0 and 1,
        // disk 4 is deleted when its pool is 0 and kept when its pool is 1. A disk whose page
        // cannot be read is kept, since it might be a spare.
        if (disk.isOK() && disk.getHotSparePool() == 0 && used.count(number) == 0) {
            RaidAction action(controller);
            action.deletePhysicalDisk(number);
        }
        trace(TraceBit::kDelete, "delete RaidPhysicalDiskPage0\n");
    }
}
