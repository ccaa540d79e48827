/*
 * Numbers physical disks, sizes volumes and lists enclosures, working only on the Controller or
 * values passed in and keeping nothing between calls. physDiskForTarget draws its number from
 * freePhysDiskNumber and appends to physDisks, while fullSizeMaxLba follows member numbers through
 * physDisks to devices and passes the smallest size to largestVolumeBlocks.
 */
#include "emulator/RaidRules.h"

#include <algorithm>
#include <limits>

#include "emulator/Firmware.h"
#include "emulator/wire/Mpi.h"

namespace kelpra::emu {

namespace volume0 = wire::mpi::volume0;

std::optional<uint8_t> freePhysDiskNumber(const Controller& c) {
    // The counter is wider than uint8_t so that the loop can pass 255 and end; a uint8_t would
    // wrap to 0.
    for (unsigned n = 0; n <= std::numeric_limits<uint8_t>::max(); ++n) {
        const bool used =
            std::any_of(c.physDisks.begin(), c.physDisks.end(), [&](const PhysDisk& p) { return p.num == n; });
        if (!used)
            return static_cast<uint8_t>(n);
    }
    return std::nullopt;
}

PhysDisk* physDiskForTarget(Controller& c, int target, uint8_t hotSparePool) {
    if (PhysDisk* existing = physDiskAtTarget(c, target))
        return existing;
    const Device* device = findDevice(c, target);
    if (device == nullptr || device->kind != DeviceKind::Disk)
        return nullptr;
    const std::optional<uint8_t> num = freePhysDiskNumber(c);
    if (!num)
        return nullptr;
    PhysDisk p;
    p.num = *num;
    p.target = static_cast<uint8_t>(target);
    p.hotSparePool = hotSparePool;
    // Appending may move the vector's elements, so PhysDisk pointers taken earlier must not be
    // used after this.
    c.physDisks.push_back(p);
    return &c.physDisks.back();
}

uint64_t blocksPerMember(uint8_t type, uint64_t volumeBlocks, uint64_t members) {
    if (type == volume0::kTypeMirroring)
        return volumeBlocks;
    // Every block is stored twice and the share is rounded up: 100 blocks over 3 members need (200
    // + 2) / 3 = 67 each.
    if (type == volume0::kTypeEnhancedMirroring)
        return (2 * volumeBlocks + members - 1) / members;
    return (volumeBlocks + members - 1) / members;
}

uint64_t largestVolumeBlocks(uint8_t type, uint64_t smallestMember, uint64_t members) {
    const uint64_t blocks = type == volume0::kTypeMirroring           ? smallestMember
                            : type == volume0::kTypeEnhancedMirroring ? smallestMember * members / 2
                                                                      : smallestMember * members;
    // At this cap the last block is 0xFFFFFFFF, so the subtraction and cast in fullSizeMaxLba
    // still fit 32 bits.
    return std::min<uint64_t>(blocks, 0x100000000ULL);
}

uint32_t fullSizeMaxLba(const Controller& c, const Volume& v) {
    if (v.members.empty())
        return 0;
    uint64_t smallest = std::numeric_limits<uint64_t>::max();
    for (uint8_t num : v.members) {
        // Stays 0 when the number leads to no disk or device, which makes the whole result 0.
        uint64_t blocks = 0;
        for (const PhysDisk& p : c.physDisks) {
            if (p.num != num)
                continue;
            for (const Device& d : c.devices) {
                if (d.target == p.target)
                    blocks = d.blocks;
            }
        }
        smallest = std::min(smallest, blocks);
    }
    if (smallest == 0)
        return 0;
    return static_cast<uint32_t>(largestVolumeBlocks(v.type, smallest, v.members.size()) - 1);
}

uint32_t defaultStripeSize(uint8_t type) { return type == volume0::kTypeMirroring ? 0 : 128; }

uint8_t memberMap(uint8_t type, size_t index) {
    return static_cast<uint8_t>(type == volume0::kTypeMirroring ? index + 1 : index);
}

void findEnclosureProcessors(Controller& c) {
    c.seps.clear();
    for (const Device& d : c.devices) {
        if (d.kind == DeviceKind::Enclosure)
            c.seps.push_back(Sep{static_cast<uint8_t>(d.target), 0});
    }
}

}  // namespace kelpra::emu
