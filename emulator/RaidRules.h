// The integrated RAID firmware's rules for volumes and physical disks, one home each: the RAID
// actions follow them when the host changes the configuration, and a topology that describes
// volumes by their member targets is built by them.
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/State.h"

namespace kelpra::emu {

// The lowest physical disk number no physical disk of the controller carries.
std::optional<uint8_t> freePhysDiskNumber(const Controller& controller);

// The physical disk at `target`, made with the next free number and `hotSparePool` when the
// target is a disk without one. Null when the target is no disk of the controller or no
// number is left.
PhysDisk* physDiskForTarget(Controller& controller, int target, uint8_t hotSparePool);

// The blocks each member must hold for a volume of this type, size and member count.
uint64_t blocksPerMember(uint8_t type, uint64_t volumeBlocks, uint64_t members);

// The most blocks a volume of this type can hold over `members` disks whose smallest holds
// `smallestMember` blocks, within what a 32-bit MaxLBA can address.
uint64_t largestVolumeBlocks(uint8_t type, uint64_t smallestMember, uint64_t members);

// The MaxLBA of a volume as large as its members allow; 0 when a member is missing or empty.
uint32_t fullSizeMaxLba(const Controller& controller, const Volume& volume);

// The stripe size (in the volume page's unit) a volume of this type gets when none is asked
// for.
uint32_t defaultStripeSize(uint8_t type);

// The map number of the member at `index`: a mirror's primary is 1, its secondary 2; striped
// members count from 0.
uint8_t memberMap(uint8_t type, size_t index);

// The controller's SCSI enclosure processors as its firmware finds them: every enclosure on
// the bus, in the order the bus lists them.
void findEnclosureProcessors(Controller& controller);

}  // namespace kelpra::emu
