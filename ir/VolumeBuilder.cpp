/*
 * Builds the tree for one volume from two sources: the entry supplies bus, id and type, while the
 * volume page read with them supplies size, state, flags and member disks. The array is made first
 * because the drive takes a pointer to it, then chunks are hung on the drive, and the finished
 * subtree is attached to the configuration last.
 */
#include "ir/VolumeBuilder.h"

#include <algorithm>

#include "ir/IRAdapter.h"
#include "ir/IRBasicArray.h"
#include "ir/IRBasicLogicalDrive.h"
#include "ir/IRConfig.h"
#include "ir/IRWire.h"
#include "lib/Trace.h"
#include "model/Chunk.h"
#include "mpi/ConfigPageWire.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "mpi/RaidVolumePage0.h"

namespace {

constexpr unsigned kSectorsPerMBShift = 11;

// A state other than degraded or failed is reported as optimal.
int32_t driveState(uint8_t volumeState) {
    switch (volumeState) {
        case irwire::kVolumeStateDegraded:
            return IRBasicLogicalDrive::kStateDegraded;
        case irwire::kVolumeStateFailed:
            return IRBasicLogicalDrive::kStateFailed;
        default:
            return IRBasicLogicalDrive::kStateOptimal;
    }
}

// An unlisted type falls back to RAID 0, which also means no mirror space in buildVolume.
int32_t raidLevel(uint8_t volumeType) {
    switch (volumeType) {
        case irwire::kVolumeTypeEnhancedMirroring:
            return IRBasicLogicalDrive::kRaid1E;
        case irwire::kVolumeTypeMirroring:
            return IRBasicLogicalDrive::kRaid1;
        default:
            return IRBasicLogicalDrive::kRaid0;
    }
}

// A chunk's sector count is a 32-bit field; the largest volumes saturate it.
int32_t sectorField(uint64_t sectors) {
    // The bits are kept, so a saturated count of 0xFFFFFFFF is stored as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX)));
}

// share is the raw sector total over all members. Two mirrored disks for a 1000-sector volume give
// 2000 / 2 = 1000 each; four striped disks give 1000 / 4 = 250.
void addChunks(IRAdapter* adapter, IRBasicLogicalDrive* drive, const RaidVolumePage0& page, uint64_t share) {
    const uint16_t members = page.listedMembers();
    // Also guards the division below.
    if (members == 0)
        return;
    const int32_t chunkSectors = sectorField(share / members);
    for (uint16_t j = 0; j < members; ++j) {
        trace(TraceBit::kNew, "new RaidPhysicalDiskPage0\n");
        const RaidPhysicalDiskPage0 disk(adapter->getControllerID(), page.getPhysDiskNum(j));
        // An unreadable disk gets no chunk but still counts in the divisor, so the other chunks
        // keep their size.
        if (disk.isOK()) {
            trace(TraceBit::kNew, "new Chunk\n");
            drive->addChild(
                new Chunk(disk.getPhysDiskBus(), disk.getPhysDiskID(), 0, chunkSectors, page.getPhysDiskMap(j)));
        }
        trace(TraceBit::kDelete, "delete RaidPhysicalDiskPage0\n");
    }
}

}  // namespace

void buildVolume(IRAdapter* adapter, IRConfig* config, const uint8_t* entry, uint16_t index) {
    const uint8_t volumeBus = entry[iocpage2::kVolumeBus];
    const uint8_t volumeID = entry[iocpage2::kVolumeID];
    const uint8_t volumeType = entry[iocpage2::kVolumeType];

    trace(TraceBit::kNew, "new RaidVolumePage0\n");
    const RaidVolumePage0 page(adapter->getControllerID(), volumeBus, volumeID);
    if (!page.isOK()) {
        trace(TraceBit::kDelete, "delete RaidVolumePage0\n");
        return;
    }

    // MaxLBA + 1 in 64 bits: the largest 32-bit MaxLBA still gives the right size.
    const uint64_t sectors = static_cast<uint64_t>(page.getMaxLBA()) + 1;
    // Rounds down to whole MB; even 2^32 sectors give 2097152, which fits the signed field.
    const auto sizeMB = static_cast<int32_t>(sectors >> kSectorsPerMBShift);
    const int32_t level = raidLevel(volumeType);
    const bool mirrored = level != IRBasicLogicalDrive::kRaid0;
    const int32_t paritySpace = mirrored ? sizeMB : 0;
    const uint64_t mirrorSectors = mirrored ? sectors : 0;

    trace(TraceBit::kNew, "new IRBasicArray\n");
    OwnedSubtree<IRBasicArray> array(new IRBasicArray(adapter, index, sizeMB, 0, volumeBus, volumeID));
    trace(TraceBit::kNew, "new IRBasicLogicalDrive\n");
    OwnedSubtree<IRBasicLogicalDrive> drive(
        new IRBasicLogicalDrive(adapter, array.get(), index, driveState(page.getVolumeState()), level, sizeMB,
                                paritySpace, !page.isEnabled(), page.isWriteCachingEnabled() ? 1 : 0, true));
    addChunks(adapter, drive.get(), page, mirrorSectors + sectors);

    // Each release hands ownership to the new parent.
    array->addChild(drive.release());
    config->addChild(array.release());
    trace(TraceBit::kDelete, "delete RaidVolumePage0\n");
}
