// DirectCDB: one SCSI command block for one device on a controller's bus, sent as an MPI
// SCSI I/O request, or through the RAID pass-through by physical disk number for a disk the
// controller keeps inside its RAID configuration. The reply's SCSI state, status and sense
// bytes go into the result.
#pragma once

#include <cstdint>
#include <string>

#include "mpi/Win32MPICommand.h"
#include "scsi/ScsiIoWire.h"

class DirectCDB : public Win32MPICommand {
public:
    static constexpr int32_t kRoleOrdinary = 129;
    static constexpr int32_t kRoleHotSpare = 133;
    static constexpr int32_t kRoleMember = 137;

    // Reads IOC page 3 (and the RAID physical disk page 0 of a listed disk) to learn
    // whether the device is a RAID member or hot spare.
    DirectCDB(int adapterID, unsigned bus, unsigned scsiID);
    ~DirectCDB() override;

    // The transport's execute, then the reply's SCSI state and status and, after CHECK
    // CONDITION, the sense bytes the driver returned, laid out by their format. A reply area
    // left as the request left it means no reply frame came: the command succeeded in full.
    Ret execute() override;
    // Judges the SCSI outcome: driver call, SCSI state, SCSI status and IOCStatus.
    bool isOK() const override;
    uint16_t getRequestLength() const override { return scsiio::kRequestWords; }

    bool isRaidMember() const { return raidRole == kRoleMember; }
    bool isHotSpare() const { return raidRole == kRoleHotSpare; }
    uint32_t getPhysDiskState() const { return isRaidDisk() ? physDiskState : 0; }
    int32_t getRaidRole() const { return isRaidDisk() ? raidRole : 0; }

    // The data answered (164, 8, 32, 32, 512, 24 bytes), or null when the command failed.
    uint8_t* inquiry();
    uint8_t* readCapacity();
    uint8_t* cachePolicy();
    uint8_t* isCachePolicyChangeable();
    uint8_t* readSector(uint16_t lba);
    uint8_t* getSmartData();
    // isOK() of the write; `data` holds 512, 32 and 24 bytes.
    bool writeSector(uint16_t lba, const uint8_t* data);
    bool changeCachePolicy(const uint8_t* modeData);
    bool setSmartData(const uint8_t* modeData);

    bool isSenseValid() const { return senseValid; }
    const uint8_t* getSense() const { return sense; }
    // Bytes of the last read's data: its whole data-in area, or the TransferCount of an
    // underrun reply; the rest of the data area reads 0.
    uint32_t getDataReturned() const { return dataReturned; }

protected:
    // "device C:B:T".
    std::string objectName() const override;
    bool isRaidDisk() const { return raidRole == kRoleMember || raidRole == kRoleHotSpare; }
    // "Buffer[%x] - %02x%02x%02x%02x\n" lines of the first 128 bytes of the buffer.
    void traceBufferLines(uint32_t bits) const;

    unsigned bus;
    unsigned scsiID;
    bool senseValid = false;
    uint32_t physDiskNum = 0;
    int32_t raidRole = kRoleOrdinary;
    uint32_t physDiskState = 0;
    uint32_t smartCount = 0;
    uint8_t sense[scsiio::kSenseAreaSize] = {};
    uint32_t dataReturned = 0;
    bool replyFramePosted = false;
    // The transport failure that kept the RAID role from being learnt; while it is set no
    // command is sent and each answers it.
    Ret roleLookup;

private:
    struct Operation;
    void findRaidRole();
    uint8_t* send(const Operation& operation, const uint8_t* dataOut);
};
