// RaidAction: the MPI RAID Action requests, one operation per action. Each operation sends
// exactly one request and answers the result; outputs are written only when it is OK.
// One object may carry several operations in turn; each rebuilds the whole buffer.
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "mpi/Win32MPICommand.h"

class RaidAction : public Win32MPICommand {
public:
    explicit RaidAction(int adapterID);
    ~RaidAction() override;

    uint16_t getRequestLength() const override;

    // The volume's VolumeStatus word.
    Ret getVolumeStatus(uint8_t bus, uint8_t targetID, uint32_t& status);
    // The progress indicator as four words: TotalBlocks low, high, BlocksRemaining low, high.
    Ret getIndicatorStruct(uint8_t bus, uint8_t targetID, uint32_t* indicator);
    // Sends the first 40 + 4 x NumPhysDisks bytes of a RAID volume page 0 image. An image too
    // large for the buffer answers Ret(-2) and sends nothing.
    Ret createVolume(uint8_t bus, uint8_t targetID, const uint8_t* volumePage, bool flag);
    Ret deleteVolume(uint8_t bus, uint8_t targetID);
    Ret disableVolume(uint8_t bus, uint8_t targetID);
    Ret enableVolume(uint8_t bus, uint8_t targetID);
    Ret quiesceInternalIO(uint8_t physDiskNum);
    Ret enableInternalIO(uint8_t physDiskNum);
    Ret changeVolumeSettings(uint8_t bus, uint8_t targetID, uint32_t settings);
    Ret setPhysicalDiskOffline(uint8_t physDiskNum);
    Ret setPhysicalDiskOnline(uint8_t physDiskNum);
    Ret changePhysicalDiskSettings(uint8_t physDiskNum, uint32_t settings);
    // Sends a 120-byte RAID physical disk page 0 image; newDiskNum receives the number the
    // controller gave the disk.
    Ret createPhysicalDisk(const uint8_t* diskPage, uint8_t& newDiskNum);
    Ret deletePhysicalDisk(uint8_t physDiskNum);
    Ret failPhysicalDisk(uint8_t physDiskNum);

    // One operation's row of the action table (RaidAction.cpp).
    struct Action;

private:
    struct Target {
        uint8_t bus = 0;
        uint8_t targetID = 0;
        uint8_t physDiskNum = 0;
    };

    // Builds, sends and traces one request; answers isOK().
    bool send(const Action& action, Target target, uint32_t actionDataWord, const uint8_t* data = nullptr,
              uint32_t dataLength = 0);
    [[maybe_unused]] int adapterNumber;
};
