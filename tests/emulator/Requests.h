// Request buffers for the emulator's tests, built by hand from the emulator's own wire
// headers, and the few reads of the answers that the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/wire/Bytes.h"
#include "emulator/wire/Driver.h"
#include "emulator/wire/Mpi.h"
#include "emulator/wire/Scsi.h"

namespace kelpra::emu::test {

namespace drv = wire::driver;
namespace mpi = wire::mpi;
namespace scsi = wire::scsi;

// The built-in lab's ports.
constexpr unsigned kAtapiPort = 0;
constexpr unsigned kPortA = 1;  // controller with the mirror, hot spare, tape and enclosure
constexpr unsigned kPortB = 2;  // controller with the RAID 1E volume in resync

struct Request {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1024, 0);
    uint16_t words = 0;

    uint8_t* at(uint32_t offset) { return bytes.data() + offset; }
    uint8_t* frame() { return at(drv::kPassRequest); }
    uint8_t* reply() { return at(drv::kReply); }
    uint8_t* dataIn() { return at(drv::kDataIn); }
    uint8_t* dataOut() { return at(drv::kPassRequest + 4u * words); }
    uint8_t* data() { return at(drv::kFunctionData); }
    uint16_t iocStatus() { return wire::getLe16(reply() + mpi::kReplyIOCStatus); }

    void header(uint32_t controlCode, uint32_t length) {
        wire::putLe32(at(drv::kHeaderLength), drv::kHeaderSize);
        std::memcpy(at(drv::kSignature), drv::kSignatureText, sizeof drv::kSignatureText);
        wire::putLe32(at(drv::kTimeout), 10);
        wire::putLe32(at(drv::kControlCode), controlCode);
        wire::putLe32(at(drv::kLength), length);
    }

    static Request passThrough(uint8_t function, uint16_t words, bool write = false, uint32_t dataLength = 512) {
        Request r;
        r.words = words;
        r.header(drv::kControlMpiPassThrough, 1024 - drv::kHeaderSize);
        wire::putLe16(r.at(drv::kPassFlags), write ? drv::kPassFlagWrite : 0);
        wire::putLe16(r.at(drv::kPassRequestLength), words);
        wire::putLe32(r.at(drv::kPassDataLength), dataLength);
        r.frame()[mpi::kFunction] = function;
        return r;
    }

    static Request driverFunction(uint32_t function, uint32_t dataLength) {
        Request r;
        r.header(drv::kControlDriverFunction, dataLength + 16);
        wire::putLe32(r.at(drv::kFunctionCode), function);
        return r;
    }

    static Request config(uint8_t action, uint8_t type, uint8_t number, uint32_t address = 0, uint8_t length = 0) {
        Request r = passThrough(mpi::kFunctionConfig, 7,
                                action == mpi::config::kActionWriteCurrent || action == mpi::config::kActionWriteNvram);
        r.frame()[mpi::config::kAction] = action;
        r.frame()[mpi::config::kPageHeader + mpi::config::kHdrLength] = length;
        r.frame()[mpi::config::kPageHeader + mpi::config::kHdrNumber] = number;
        r.frame()[mpi::config::kPageHeader + mpi::config::kHdrType] = type;
        wire::putLe32(r.frame() + mpi::config::kPageAddress, address);
        return r;
    }

    static Request raidAction(uint8_t action, uint8_t volumeId = 0, uint8_t physDisk = 0, uint32_t word = 0) {
        Request r = passThrough(mpi::kFunctionRaidAction, 5);
        r.frame()[mpi::raid::kAction] = action;
        r.frame()[mpi::raid::kVolumeId] = volumeId;
        r.frame()[mpi::raid::kPhysDiskNum] = physDisk;
        wire::putLe32(r.frame() + mpi::raid::kActionDataWord, word);
        return r;
    }

    // A SCSI I/O to bus 0 (or a RAID pass-through by physical disk number).
    static Request scsiIo(uint8_t target, std::initializer_list<uint8_t> cdb, uint32_t length, bool write = false,
                          bool passThrough = false) {
        Request r =
            Request::passThrough(passThrough ? mpi::kFunctionRaidPassThrough : mpi::kFunctionScsiIo, 12, write, length);
        r.frame()[mpi::scsiio::kTargetId] = target;
        r.frame()[mpi::scsiio::kCdbLength] = static_cast<uint8_t>(cdb.size());
        std::copy(cdb.begin(), cdb.end(), r.frame() + mpi::scsiio::kCdb);
        wire::putLe32(r.frame() + mpi::scsiio::kControl, write ? 0x01000000 : 0x02000000);
        wire::putLe32(r.frame() + mpi::scsiio::kDataLength, length);
        return r;
    }

    uint8_t scsiStatus() { return reply()[mpi::scsiio::kReplyScsiStatus]; }
    uint8_t senseKey() { return at(60)[scsi::kSenseKey]; }
    uint8_t senseAsc() { return at(60)[scsi::kSenseAsc]; }
};

inline uint32_t send(EmulatedMachine& machine, unsigned port, Request& request) {
    return machine.miniportControl(port, request.bytes.data(), static_cast<uint32_t>(request.bytes.size()));
}

// Reads a configuration page the way the library does: header first, then the page.
inline std::vector<uint8_t> readPage(EmulatedMachine& machine, unsigned port, uint8_t type, uint8_t number,
                                     uint32_t address = 0, uint8_t action = mpi::config::kActionReadCurrent) {
    Request header = Request::config(mpi::config::kActionHeader, type, number, address);
    EXPECT_EQ(send(machine, port, header), 0u);
    EXPECT_EQ(header.iocStatus(), mpi::kStatusSuccess);
    const uint8_t length = header.reply()[mpi::config::kPageHeader + mpi::config::kHdrLength];
    Request read = Request::config(action, type, number, address, length);
    EXPECT_EQ(send(machine, port, read), 0u);
    EXPECT_EQ(read.iocStatus(), mpi::kStatusSuccess);
    return std::vector<uint8_t>(read.dataIn(), read.dataIn() + 4u * length);
}

inline std::shared_ptr<EmulatedMachine> lab() {
    auto machine = EmulatedMachine::lab();
    machine->useManualClock();
    return machine;
}

inline std::shared_ptr<EmulatedMachine> machineFrom(const std::string& text) {
    std::string error;
    auto machine = EmulatedMachine::fromText(text, error);
    EXPECT_TRUE(machine) << error;
    if (machine)
        machine->useManualClock();
    return machine;
}

}  // namespace kelpra::emu::test
