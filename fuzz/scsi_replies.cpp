// Fuzz target: the SCSI device commands (direct CDBs, the device inquiry, the enclosure
// identify request, the write-cache switch, sector reads and writes), answered by a driver
// that returns whatever the input says (ReplyDriver). Whatever transfer and sense counts,
// texts and mode data come back, nothing may be read or written outside a buffer, and every
// data pointer a command hands out must hold the bytes it promises.
//
// Input: a selector byte (bit 7 switches every trace bit on; bits 0-5 pick one command of
// kCommands, a value past the last runs them all in turn), then each command's address
// (adapter, bus, target) and arguments, and the driver's answer records, in the order they
// are consumed.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/ReplyDriver.h"
#include "fuzz/Sink.h"
#include "scsi/Cdb.h"
#include "scsi/ChangeWriteCache.h"
#include "scsi/DeviceInquiry.h"
#include "lib/DeviceTables.h"
#include "scsi/DirectCDB.h"
#include "scsi/IdentifyDevice.h"
#include "scsi/ReadSectors.h"
#include "scsi/WriteSectors.h"

using kelpra::fuzz::FuzzInput;
using kelpra::fuzz::keep;

namespace {

void keepRet(const Ret& r) {
    keep(static_cast<uint32_t>(r.GetReturnCode()) + static_cast<uint32_t>(r.GetIOCTLReturnCode()));
    keep(static_cast<uint32_t>(r.getIOCStatus()) + r.getIOCLogInfo());
    keep(static_cast<uint32_t>(r.getSCSIState() + r.getSCSIStatus()));
    keep(static_cast<uint32_t>(r.getSenseDataError() + r.getSenseKey() + r.getSenseCode() + r.getSenseCodeQualifier()));
}

// Every byte a read promises, so that a pointer short of its data shows.
void keepData(const uint8_t* data, uint32_t size) {
    if (!data)
        return;
    for (uint32_t i = 0; i < size; ++i) keep(data[i]);
}

struct Target {
    int adapter;
    unsigned bus;
    unsigned scsiID;
};

Target targetOf(FuzzInput& in) {
    const int adapter = in.byte() & 0x3F;
    const unsigned bus = in.byte() & 0x03;
    return {adapter, bus, in.byte()};
}

void keepCommand(const DirectCDB& command) {
    keepRet(command.getRet());
    keep(command.isOK() + command.isRaidMember() + command.isHotSpare());
    keep(command.getPhysDiskState() + static_cast<uint32_t>(command.getRaidRole()) + command.getDataReturned());
    if (command.isSenseValid())
        keepData(command.getSense(), scsiio::kSenseAreaSize);
}

// Each of DirectCDB's operations, in an order the input chooses.
void directCdb(FuzzInput& in) {
    const Target t = targetOf(in);
    DirectCDB command(t.adapter, t.bus, t.scsiID);
    keepCommand(command);
    const unsigned count = 1 + in.byte() % 8;
    for (unsigned n = 0; n < count && !in.empty(); ++n) {
        const uint8_t op = in.byte();
        switch (op % 9) {
            case 0:
                keepData(command.inquiry(), cdb::kInquiryLength);
                break;
            case 1:
                keepData(command.readCapacity(), cdb::kReadCapacityLength);
                break;
            case 2:
                keepData(command.cachePolicy(), cdb::kCachingModeLength);
                break;
            case 3:
                keepData(command.isCachePolicyChangeable(), cdb::kCachingModeLength);
                break;
            case 4:
                keepData(command.readSector(in.u16()), cdb::kSectorSize);
                break;
            case 5:
                keepData(command.getSmartData(), cdb::kSmartModeLength);
                break;
            case 6: {
                std::array<uint8_t, cdb::kSectorSize> sector{};
                const std::span<const uint8_t> bytes = in.take(in.byte());
                std::memcpy(sector.data(), bytes.data(), bytes.size());
                keep(command.writeSector(in.u16(), sector.data()));
                break;
            }
            case 7: {
                std::array<uint8_t, cdb::kCachingModeLength> mode{};
                const std::span<const uint8_t> bytes = in.take(mode.size());
                std::memcpy(mode.data(), bytes.data(), bytes.size());
                keep(command.changeCachePolicy(mode.data()));
                break;
            }
            default: {
                std::array<uint8_t, cdb::kSmartModeLength> mode{};
                const std::span<const uint8_t> bytes = in.take(mode.size());
                std::memcpy(mode.data(), bytes.data(), bytes.size());
                keep(command.setSmartData(mode.data()));
                break;
            }
        }
        keepCommand(command);
    }
}

void deviceInquiry(FuzzInput& in) {
    const Target t = targetOf(in);
    DeviceInquiry inquiry(t.adapter, t.bus, t.scsiID);
    keepCommand(inquiry);
    keep(static_cast<uint32_t>(inquiry.getDeviceType() + inquiry.getBusWidth() + inquiry.getDeviceID()));
    keep(inquiry.getVendor());
    keep(inquiry.getProduct());
    keep(inquiry.getFirmwareLevel());
    keep(inquiry.getFruNumber());
    keep(inquiry.getSerialNumber());
    keep(inquiry.getCapacity() + inquiry.getCapacityMB());
    keep(inquiry.getCachePolicyChangeable() + inquiry.hasOSPartition() + inquiry.hasGPTPartition() + inquiry.isValid() +
         inquiry.getPfaError());
    keep(static_cast<uint32_t>(inquiry.getWriteCacheValue() + inquiry.getDeviceState()));
    keep(inquiry.getPhysDiskNum());
    keepRet(inquiry.getResult());
    // What the scan remembers of the device.
    keep(getTaggedQueuing(t.adapter, t.bus, t.scsiID) + getPfaFlag(t.adapter, t.bus, t.scsiID));
    keep(static_cast<uint32_t>(getLastDeviceType(t.adapter, t.bus, t.scsiID)));
    keep(getKnownSerial(t.adapter, t.bus, t.scsiID));
}

void identifyDevice(FuzzInput& in) {
    const Target t = targetOf(in);
    IdentifyDevice identify(t.adapter, static_cast<int>(t.bus), static_cast<int>(t.scsiID));
    const uint8_t op = in.byte();
    if (op & 1)
        identify.readStatus();
    keep(identify.getSlotStatus());
    keepRet(identify.identify(op & 2));
    keep(identify.getSlotStatus());
    keepRet(identify.getRet());
}

void changeWriteCache(FuzzInput& in) {
    const Target t = targetOf(in);
    ChangeWriteCache change(t.adapter, t.bus, t.scsiID, in.byte() & 1);
    keepCommand(change);
    keepRet(change.getResult());
}

void readSectors(FuzzInput& in) {
    const Target t = targetOf(in);
    const unsigned startBlock = in.u16();
    const unsigned length = in.u16() % (4 * cdb::kSectorSize + 1);
    auto* sectors = new unsigned char[1]();
    {
        ReadSectors read(t.adapter, t.bus, t.scsiID, startBlock, length, &sectors);
        keepCommand(read);
        keepRet(read.getResult());
    }
    keepData(sectors, length);
    delete[] sectors;
}

void writeSectors(FuzzInput& in) {
    const Target t = targetOf(in);
    const unsigned startBlock = in.u16();
    const unsigned length = in.u16() % (4 * cdb::kSectorSize + 1);
    std::vector<unsigned char> data(length);
    const std::span<const uint8_t> bytes = in.take(std::min<size_t>(length, in.byte()));
    std::copy(bytes.begin(), bytes.end(), data.begin());
    WriteSectors write(t.adapter, t.bus, t.scsiID, startBlock, length, data.data());
    keepCommand(write);
    keepRet(write.getResult());
}

constexpr kelpra::fuzz::Command kCommands[] = {directCdb, deviceInquiry, identifyDevice, changeWriteCache, readSectors, writeSectors};
constexpr unsigned kCommandCount = sizeof kCommands / sizeof kCommands[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kelpra::fuzz::runCommands(data, size, kCommands, kCommandCount);
}
