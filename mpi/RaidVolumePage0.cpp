#include "mpi/RaidVolumePage0.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace raidvolumepage0;

namespace {

// Packs the bus into bits 8-15 and the target into bits 0-7: bus 1, target 5 gives 0x0105. The
// masks keep a large or negative argument from spilling into the other field.
uint32_t volumeAddress(int bus, int targetID) {
    return ((static_cast<uint32_t>(bus) & 0xFF) << 8) | (static_cast<uint32_t>(targetID) & 0xFF);
}

}  // namespace

RaidVolumePage0::RaidVolumePage0(int adapter, int channelID, int deviceID)
    : ConfigPageCommand(adapter, configpage::kTypeRaidVolume, 0, volumeAddress(channelID, deviceID)) {
    trace(TraceBit::kConstruct, "Constructing RaidVolumePage0 command, adapterID=%d, channelID=%d, deviceID=%d\n",
          adapter, channelID, deviceID);
    if (readCurrentOnce(HeaderTrace{}, ReadTrace{}) != PageSource::kRead)
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "NumPhysDisks = %d\n", getNumPhysDisks());
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getInputBuffer(), 512);
    }
}

RaidVolumePage0::~RaidVolumePage0() { trace(TraceBit::kDestruct, "Destructing RaidVolumePage0 command\n"); }

// Without a page page8() would give 0, which could pass for a real type, so 255 is answered
// instead.
uint8_t RaidVolumePage0::getVolumeType() const { return hasPage() ? page8(kVolumeType) : 255; }
uint8_t RaidVolumePage0::getVolumeState() const { return page8(kStatusState); }
bool RaidVolumePage0::isEnabled() const { return hasPage() ? (page8(kStatusFlags) & kFlagEnabled) != 0 : true; }
bool RaidVolumePage0::isQuiesced() const { return (page8(kStatusFlags) & kFlagQuiesced) != 0; }
bool RaidVolumePage0::isResyncInProgress() const { return (page8(kStatusFlags) & kFlagResyncInProgress) != 0; }
bool RaidVolumePage0::isWriteCachingEnabled() const { return (page16(kSettings) & kSettingWriteCaching) != 0; }

bool RaidVolumePage0::isPriorityResync() const {
    return hasPage() ? (page16(kSettings) & kSettingPriorityResync) != 0 : true;
}

uint8_t RaidVolumePage0::getHotSparePool() const { return page8(kHotSparePool); }
uint32_t RaidVolumePage0::getMaxLBA() const { return page32(kMaxLBA); }
uint32_t RaidVolumePage0::getStripeSize() const { return page32(kStripeSize); }
uint8_t RaidVolumePage0::getNumPhysDisks() const { return page8(kNumPhysDisks); }

// The stated count is not enough by itself: a page cut short may carry fewer entries than it
// names.
uint16_t RaidVolumePage0::listedMembers() const { return entriesInPage(getNumPhysDisks(), kMembers, kMemberSize); }

uint8_t RaidVolumePage0::memberByte(uint16_t i, uint32_t field) const {
    // This check must come before pageField(), because the entry is indexed directly and has to
    // lie within the page.
    if (i >= listedMembers())
        return 0;
    return pageField(kMembers + kMemberSize * i, kMemberSize)[field];
}

uint8_t RaidVolumePage0::getPhysDiskNum(uint16_t i) const { return memberByte(i, kMemberPhysDiskNum); }
uint8_t RaidVolumePage0::getPhysDiskMap(uint16_t i) const { return memberByte(i, kMemberPhysDiskMap); }
