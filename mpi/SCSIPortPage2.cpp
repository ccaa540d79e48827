/*
 * Reads SCSI port page 2 for one channel in the constructor, then answers the host ID and the
 * per-target settings from it. The settings are a table of equal entries indexed by target ID.
 */
#include "mpi/SCSIPortPage2.h"

#include "lib/Trace.h"
#include "mpi/ConfigPageWire.h"

using namespace scsiportpage2;

SCSIPortPage2::SCSIPortPage2(int adapter, int channelID)
    : ConfigPageCommand(adapter, configpage::kTypeSCSIPort, 2, static_cast<uint32_t>(channelID) & 0xFF,
                        kKeptWords * 4) {
    trace(TraceBit::kConstruct, "Constructing SCSIPortPage2 command, adapterID=%d, channelID=%d\n", adapter, channelID);
    const ReadTrace read{"Input buffer\n", 128, "SCSI Port page 2 retrieval"};
    if (!readHeaderAndPage(HeaderTrace{}, configpage::kActionReadCurrent, read))
        return;
    if (traceOn(TraceBit::kReply)) {
        trace(TraceBit::kReply, "Output buffer\n");
        traceWords(TraceBit::kReply, getInputBuffer(), 128);
    }
}

SCSIPortPage2::~SCSIPortPage2() { trace(TraceBit::kDestruct, "Destructing SCSIPortPage2 command\n"); }

// The mask drops the other settings in the word: 0x17 gives host ID 7.
uint8_t SCSIPortPage2::getHostID() const { return static_cast<uint8_t>(page32(kPortSettings) & 0x0F); }

DeviceSettings SCSIPortPage2::getDeviceSettings(unsigned targetID) const {
    // The clamp keeps the offset inside the table: target 20 uses index 15, target 3 its own
    // entry.
    const unsigned index = targetID < kDeviceSettingsCount ? targetID : kDeviceSettingsCount - 1;
    const uint32_t offset = kDeviceSettings + kDeviceSettingsSize * index;
    DeviceSettings settings;
    settings.timeout = page8(offset + kTimeout);
    settings.syncFactor = page8(offset + kSyncFactor);
    settings.deviceFlags = page16(offset + kDeviceFlags);
    return settings;
}
