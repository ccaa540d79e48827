// Request buffers for the emulator's tests, written as byte tables from the request and
// reply formats, and the few reads of the answers that the tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/wire/Bytes.h"

namespace kelpra::emu::test {

// The built-in lab's ports.
constexpr unsigned kAtapiPort = 0;
constexpr unsigned kPortA = 1;  // controller with the mirror, hot spare, tape and enclosure
constexpr unsigned kPortB = 2;  // controller with the RAID 1E volume in resync

// One miniport request buffer. Every offset here is written from the request and reply
// formats of the library's wire (not from the emulator's headers), so that each side of the
// wire is checked against the formats rather than against itself.
struct Request {
    // A run of bytes at an offset: one row of a request table.
    struct Row {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint8_t> bytes = std::vector<uint8_t>(1024, 0);
    std::vector<uint8_t> sent;  // the buffer as it was handed to the driver
    uint16_t words = 0;

    // Buffer layout: SRB_IO_CONTROL header 0-27, pass-through block 28-35, request frame from
    // 36, data to the controller after the frame; reply frame from 28, data returned from 92.
    uint8_t* at(uint32_t offset) { return bytes.data() + offset; }
    uint8_t* frame() { return at(36); }
    uint8_t* reply() { return at(28); }
    uint8_t* dataIn() { return at(92); }
    uint8_t* dataOut() { return at(36 + 4u * words); }
    uint8_t* data() { return at(36); }  // a driver function's data

    void put(uint32_t base, std::initializer_list<Row> rows) {
        for (const Row& row : rows) std::copy(row.bytes.begin(), row.bytes.end(), at(base + row.offset));
    }
    void putFrame(std::initializer_list<Row> rows) { put(36, rows); }

    uint8_t reply8(uint32_t offset) { return reply()[offset]; }
    uint16_t reply16(uint32_t offset) { return wire::getLe16(reply() + offset); }
    uint32_t reply32(uint32_t offset) { return wire::getLe32(reply() + offset); }
    // Every reply: IOCStatus at reply bytes 14-15.
    uint16_t iocStatus() { return reply16(14); }
    // Whether the reply area (buffer bytes 28-91) came back exactly as it was sent: the
    // firmware posted no reply frame.
    bool replyAreaAsSent() const {
        return !sent.empty() && std::equal(bytes.begin() + 28, bytes.begin() + 92, sent.begin() + 28);
    }

    static std::vector<uint8_t> le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
    static std::vector<uint8_t> le32(uint32_t v) {
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }

    // SRB_IO_CONTROL: HeaderLength 28, signature "4.00    ", Timeout 10, ControlCode, Length.
    void header(uint32_t controlCode, uint32_t length) {
        put(0, {{0, le32(28)},
                {4, {'4', '.', '0', '0', ' ', ' ', ' ', ' '}},
                {12, le32(10)},
                {16, le32(controlCode)},
                {24, le32(length)}});
    }

    // MPI pass-through (control code 0x806D7069): flags (bit 0 data to the controller), request
    // length in words, data length; the frame's Function at frame byte 3.
    static Request passThrough(uint8_t function, uint16_t words, bool write = false, uint32_t dataLength = 512) {
        Request r;
        r.words = words;
        r.header(0x806D7069, 1024 - 28);
        r.put(28, {{0, le16(write ? 0x0001 : 0x0000)}, {2, le16(words)}, {4, le32(dataLength)}});
        r.putFrame({{3, {function}}});
        return r;
    }

    // The driver's own functions (control code 0x8043494D): the function code at byte 28.
    static Request driverFunction(uint32_t function, uint32_t dataLength) {
        Request r;
        r.header(0x8043494D, dataLength + 16);
        r.put(28, {{0, le32(function)}});
        return r;
    }

    // Config request (function 0x04, 7 words): Action 0, PageVersion 20, PageLength 21,
    // PageNumber 22, PageType 23, PageAddress 24-27. Actions 0x02 and 0x04 write.
    static Request config(uint8_t action, uint8_t type, uint8_t number, uint32_t address = 0, uint8_t length = 0) {
        Request r = passThrough(0x04, 7, action == 0x02 || action == 0x04);
        r.putFrame({{0, {action}}, {21, {length, number, type}}, {24, le32(address)}});
        return r;
    }

    // RAID Action request (function 0x15, 5 words): Action 0, VolumeID 4, VolumeBus 5,
    // PhysDiskNum 6, ActionDataWord 16-19.
    static Request raidAction(uint8_t action, uint8_t volumeId = 0, uint8_t physDisk = 0, uint32_t word = 0) {
        Request r = passThrough(0x15, 5);
        r.putFrame({{0, {action}}, {4, {volumeId, 0, physDisk}}, {16, le32(word)}});
        return r;
    }

    // SCSI I/O request (function 0x00, 12 words) to bus 0, or the RAID SCSI I/O pass-through
    // (0x16) by physical disk number: TargetID 0, Bus 1, CDBLength 4, Control 20, CDB 24-39,
    // DataLength 40.
    static Request scsiIo(uint8_t target, std::initializer_list<uint8_t> cdb, uint32_t length, bool write = false,
                          bool passThrough = false) {
        Request r = Request::passThrough(passThrough ? 0x16 : 0x00, 12, write, length);
        r.putFrame({{0, {target, 0}},
                    {4, {static_cast<uint8_t>(cdb.size())}},
                    {20, le32(write ? 0x01000000 : 0x02000000)},
                    {24, std::vector<uint8_t>(cdb)},
                    {40, le32(length)}});
        return r;
    }

    // SCSI I/O reply: SCSIStatus 12, SCSIState 13, TransferCount 20, SenseCount 24; the sense
    // bytes after the 32-byte frame (buffer byte 60), fixed format: key 2, ASC 12.
    uint8_t scsiStatus() { return reply8(12); }
    uint8_t scsiState() { return reply8(13); }
    uint32_t transferCount() { return reply32(20); }
    uint32_t senseCount() { return reply32(24); }
    uint8_t* sense() { return at(60); }
    uint8_t senseKey() { return sense()[2] & 0x0F; }
    uint8_t senseAsc() { return sense()[12]; }
};

inline uint32_t send(EmulatedMachine& machine, unsigned port, Request& request) {
    request.sent = request.bytes;
    return machine.miniportControl(port, request.bytes.data(), static_cast<uint32_t>(request.bytes.size()));
}

// Reads a configuration page the way the library does: header first, then the page.
inline std::vector<uint8_t> readPage(EmulatedMachine& machine, unsigned port, uint8_t type, uint8_t number,
                                     uint32_t address = 0, uint8_t action = 0x01) {
    Request header = Request::config(0x00, type, number, address);
    EXPECT_EQ(send(machine, port, header), 0u);
    EXPECT_EQ(header.iocStatus(), 0x0000);
    const uint8_t length = header.reply8(21);  // the reply's page header: PageLength
    Request read = Request::config(action, type, number, address, length);
    EXPECT_EQ(send(machine, port, read), 0u);
    EXPECT_EQ(read.iocStatus(), 0x0000);
    return std::vector<uint8_t>(read.dataIn(), read.dataIn() + 4u * length);
}

// The emulator tests read what the machine was sent.
constexpr size_t kRequestsLogged = 10000;

inline std::shared_ptr<EmulatedMachine> lab() {
    auto machine = EmulatedMachine::lab();
    machine->useManualClock();
    machine->setRequestLogLimit(kRequestsLogged);
    return machine;
}

inline std::shared_ptr<EmulatedMachine> machineFrom(const std::string& text) {
    std::string error;
    auto machine = EmulatedMachine::fromText(text, error);
    EXPECT_TRUE(machine) << error;
    if (machine) {
        machine->useManualClock();
        machine->setRequestLogLimit(kRequestsLogged);
    }
    return machine;
}

}  // namespace kelpra::emu::test
