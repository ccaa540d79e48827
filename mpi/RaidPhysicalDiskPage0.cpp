#include "mpi/RaidPhysicalDiskPage0.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace raidphysdiskpage0;

RaidPhysicalDiskPage0::RaidPhysicalDiskPage0(int adapter, int physDiskNum)
    : ConfigPageCommand(adapter, configpage::kTypeRaidPhysDisk, 0, static_cast<uint32_t>(physDiskNum), kPageSize) {
    trace(TraceBit::kConstruct, "Constructing RaidPhysicalDiskPage0 command, adapterID=%d, diskNum=%d\n", adapter,
          physDiskNum);
    if (readCurrentOnce(HeaderTrace{}, ReadTrace{}) != PageSource::kRead)
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getInputBuffer(), 512);
    }
}

RaidPhysicalDiskPage0::~RaidPhysicalDiskPage0() {
    trace(TraceBit::kDestruct, "Destructing RaidPhysicalDiskPage0 command\n");
}

uint8_t RaidPhysicalDiskPage0::getPhysDiskID() const { return page8(kPhysDiskID); }
uint8_t RaidPhysicalDiskPage0::getPhysDiskBus() const { return page8(kPhysDiskBus); }
uint8_t RaidPhysicalDiskPage0::getPhysDiskIOC() const { return page8(kPhysDiskIOC); }
uint8_t RaidPhysicalDiskPage0::getPhysDiskNum() const { return page8(kPhysDiskNum); }
uint8_t RaidPhysicalDiskPage0::getSepID() const { return page8(kSepID); }
uint8_t RaidPhysicalDiskPage0::getSepBus() const { return page8(kSepBus); }
uint8_t RaidPhysicalDiskPage0::getHotSparePool() const { return page8(kHotSparePool); }
// Out of sync and quiesced are separate bits of one flags byte, so both can be true at once;
// getState() reads its own byte.
bool RaidPhysicalDiskPage0::isOutOfSync() const { return (page8(kStatusFlags) & kFlagOutOfSync) != 0; }
bool RaidPhysicalDiskPage0::isQuiesced() const { return (page8(kStatusFlags) & kFlagQuiesced) != 0; }
uint8_t RaidPhysicalDiskPage0::getState() const { return page8(kStatusState); }
uint32_t RaidPhysicalDiskPage0::getMaxLBA() const { return page32(kMaxLBA); }
uint16_t RaidPhysicalDiskPage0::getSmartCount() const { return page16(kSmartCount); }
