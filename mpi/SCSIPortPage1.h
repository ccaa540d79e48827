// SCSIPortPage1: a SCSI port's configuration, of which the library uses the port's own ID.
#pragma once

#include <cstdint>

#include "mpi/ConfigPageCommand.h"

class SCSIPortPage1 : public ConfigPageCommand {
public:
    SCSIPortPage1(int adapterID, int channelID);
    ~SCSIPortPage1() override;

    // Configuration bits 0-7; 0 while no page has been read.
    uint8_t getPortSCSIID() const;
};
