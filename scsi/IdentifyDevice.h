// IdentifyDevice: sets or clears the identify request (bit 17) of a drive's slot through the
// controller's SCSI enclosure processor function, reading the slot status first and writing
// it back with only that bit changed.
#pragma once

#include <cstdint>

#include "mpi/Win32MPICommand.h"
#include "scsi/ScsiIoWire.h"

class IdentifyDevice : public Win32MPICommand {
public:
    IdentifyDevice(int adapterID, int channelID, int deviceID);
    ~IdentifyDevice() override;

    uint16_t getRequestLength() const override { return scsiio::kSepRequestWords; }

    // Reads the slot status into slotStatus when the request succeeds.
    void readStatus();
    // The failed status read's Ret, else the status write's.
    Ret identify(bool on);

    uint32_t getSlotStatus() const { return slotStatus; }

private:
    void buildFrame(uint8_t action);

    int channelID;
    int deviceID;
    uint32_t slotStatus = 0;
};
