// SCSIPortPage2: a SCSI port's settings: the host ID and the per-target device settings.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

// One target's DeviceSettings entry.
struct DeviceSettings {
    uint8_t timeout = 0;
    uint8_t syncFactor = 0;
    uint16_t deviceFlags = 0;
};

class SCSIPortPage2 : public ConfigPageCommand {
public:
    SCSIPortPage2(int adapterID, int channelID);
    ~SCSIPortPage2() override;

    // PortSettings bits 0-3; 0 while no page has been read.
    uint8_t getHostID() const;
    // The entry of targetID; a target ID of 16 or more gives entry 15. A zero entry while no
    // page has been read.
    DeviceSettings getDeviceSettings(unsigned targetID) const;
};
