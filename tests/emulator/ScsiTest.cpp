// SCSI I/O and RAID pass-through to the devices, and the enclosure processor request. Opcodes,
// statuses, sense codes and data offsets are those of the SCSI commands; reply fields those of
// the SCSI I/O reply (Requests.h).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// IOCStatus values of the replies.
constexpr uint16_t kSuccess = 0x0000;
constexpr uint16_t kDataUnderrun = 0x0045;
constexpr uint16_t kDataOverrun = 0x0044;
constexpr uint16_t kInvalidBus = 0x0041;
constexpr uint16_t kDeviceNotThere = 0x0043;

// SCSI status and the SCSI state bit of a reply with sense.
constexpr uint8_t kGood = 0x00;
constexpr uint8_t kCheckCondition = 0x02;
constexpr uint8_t kBusy = 0x08;
constexpr uint8_t kAutosenseValid = 0x01;

Request inquiry(EmulatedMachine& machine, unsigned port, uint8_t target, bool passThrough = false) {
    Request r = Request::scsiIo(target, {0x12, 0, 0, 0, 0xA4, 0}, 164, false, passThrough);
    r.putFrame({{40, Request::le32(255)}});  // DataLength 255, as the library names it
    EXPECT_EQ(send(machine, port, r), 0u);
    return r;
}

Request readCapacity(uint8_t target) { return Request::scsiIo(target, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8); }
Request readSector(uint8_t target) { return Request::scsiIo(target, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512); }

std::string text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(Scsi, InquiryOfADisk) {
    auto machine = lab();
    Request r = inquiry(*machine, kPortA, 3);
    EXPECT_EQ(r.iocStatus(), kDataUnderrun);  // 164 of the 255 bytes asked for
    EXPECT_EQ(r.scsiStatus(), kGood);
    EXPECT_EQ(r.transferCount(), 164u);
    const uint8_t* d = r.dataIn();
    EXPECT_EQ(d[0], 0x00);                       // direct-access device
    EXPECT_EQ(d[7], 0x40 | 0x20 | 0x10 | 0x02);  // WBus32, WBus16, Sync, CmdQue
    EXPECT_EQ(text(d + 8, 8), "VEXA    ");
    EXPECT_EQ(text(d + 16, 16), "VX73LP          ");
    EXPECT_EQ(text(d + 32, 4), "0100");
    EXPECT_EQ(text(d + 36, 8), "3LM0B004");
    EXPECT_EQ(text(d + 114, 12), "FRU-73LP-02 ");
    EXPECT_EQ(r.dataIn()[164], 0);  // nothing past what the device returned
}

// A command that moved all its DataLength and ended GOOD completes without a reply frame: the
// reply area stays as the request left it, the data is in place. Every exception posts one.
TEST(Scsi, SuccessInFullPostsNoReplyFrame) {
    auto machine = lab();
    Request mbr = readSector(3);
    ASSERT_EQ(send(*machine, kPortA, mbr), 0u);
    EXPECT_TRUE(mbr.replyAreaAsSent());
    EXPECT_EQ(mbr.dataIn()[450], 0x07);
    EXPECT_EQ(mbr.dataIn()[510], 0x55);

    Request capacity = readCapacity(3);
    ASSERT_EQ(send(*machine, kPortA, capacity), 0u);
    EXPECT_TRUE(capacity.replyAreaAsSent());
    EXPECT_EQ(wire::getBe32(capacity.dataIn()), 143374743u);

    Request underrun = inquiry(*machine, kPortA, 3);
    EXPECT_FALSE(underrun.replyAreaAsSent());
    EXPECT_EQ(underrun.iocStatus(), kDataUnderrun);
    EXPECT_EQ(underrun.transferCount(), 164u);

    // DataLength 4 of 8 bytes: the device had more than it was given room for.
    Request overrun = readCapacity(3);
    overrun.putFrame({{40, Request::le32(4)}});
    ASSERT_EQ(send(*machine, kPortA, overrun), 0u);
    EXPECT_FALSE(overrun.replyAreaAsSent());
    EXPECT_EQ(overrun.iocStatus(), kDataOverrun);

    Request unsupported = Request::scsiIo(3, {0xC7, 0, 0, 0, 0, 0}, 0);
    ASSERT_EQ(send(*machine, kPortA, unsupported), 0u);
    EXPECT_FALSE(unsupported.replyAreaAsSent());
    EXPECT_EQ(unsupported.scsiStatus(), kCheckCondition);
}

// "alwaysReplyFrames": firmware that posts the full frame for every command, success included.
TEST(Scsi, FirmwareThatAlwaysPostsAFrame) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "alwaysReplyFrames": true, "devices": [{"target": 3}]}}]})");
    Request sector = readSector(3);
    ASSERT_EQ(send(*machine, 0, sector), 0u);
    EXPECT_FALSE(sector.replyAreaAsSent());
    EXPECT_EQ(sector.reply8(3), 0x00);  // Function
    EXPECT_EQ(sector.reply32(8), 0u);   // MsgContext as sent: 0
    EXPECT_EQ(sector.scsiStatus(), kGood);
    EXPECT_EQ(sector.scsiState(), 0);
    EXPECT_EQ(sector.iocStatus(), kSuccess);
    EXPECT_EQ(sector.transferCount(), 512u);
    EXPECT_EQ(sector.senseCount(), 0u);
    EXPECT_EQ(machine->toJson()["ports"][0]["controller"]["alwaysReplyFrames"], true);
}

TEST(Scsi, CapacityModePagesAndSectors) {
    auto machine = lab();
    Request capacity = readCapacity(3);
    ASSERT_EQ(send(*machine, kPortA, capacity), 0u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn()), 143374743u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn() + 4), 512u);

    // MODE SENSE(6) of the caching page 0x08: 4-byte header, 8-byte block descriptor, page.
    Request cache = Request::scsiIo(3, {0x1A, 0, 0x08, 0, 0x20, 0}, 32);
    ASSERT_EQ(send(*machine, kPortA, cache), 0u);
    EXPECT_EQ(cache.dataIn()[3], 8);             // block descriptor length
    EXPECT_EQ(cache.dataIn()[12] & 0x3F, 0x08);  // caching page
    EXPECT_EQ(cache.dataIn()[14] & 0x04, 0);     // WCE

    // Switch the write cache on, as the library's MODE SELECT(6) does (PF and SP).
    Request select = Request::scsiIo(3, {0x15, 0x11, 0, 0, 0x20, 0}, 32, true);
    std::copy(cache.dataIn(), cache.dataIn() + 32, select.dataOut());
    std::fill(select.dataOut(), select.dataOut() + 3, 0);
    select.dataOut()[12] &= 0x7F;
    select.dataOut()[14] |= 0x04;
    ASSERT_EQ(send(*machine, kPortA, select), 0u);
    EXPECT_NE(select.scsiStatus(), kCheckCondition);
    EXPECT_EQ(select.iocStatus(), select.replyAreaAsSent() ? 0 : kDataUnderrun);  // 32 of 32 sent
    EXPECT_TRUE(machine->device(kPortA, 3)->writeCache);

    // Target 4 cannot change its cache: the changeable mask is empty and a change is refused.
    Request mask = Request::scsiIo(4, {0x1A, 0, 0x48, 0, 0x20, 0}, 32);
    ASSERT_EQ(send(*machine, kPortA, mask), 0u);
    EXPECT_EQ(mask.dataIn()[14], 0);
    Request refused = Request::scsiIo(4, {0x15, 0x11, 0, 0, 0x20, 0}, 32, true);
    std::copy(cache.dataIn(), cache.dataIn() + 32, refused.dataOut());
    refused.dataOut()[0] = 0;
    ASSERT_EQ(send(*machine, kPortA, refused), 0u);
    EXPECT_EQ(refused.scsiStatus(), kCheckCondition);
    EXPECT_EQ(refused.senseAsc(), 0x26);  // invalid field in parameter list

    // Sector 0 carries the master boot record the topology asked for; writes read back.
    Request mbr = readSector(3);
    ASSERT_EQ(send(*machine, kPortA, mbr), 0u);
    EXPECT_EQ(mbr.dataIn()[450], 0x07);
    EXPECT_EQ(mbr.dataIn()[510], 0x55);
    Request write = Request::scsiIo(3, {0x2A, 0, 0, 0, 0x01, 0x02, 0, 0, 1, 0}, 512, true);
    std::fill(write.dataOut(), write.dataOut() + 512, 0xA5);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_TRUE(write.replyAreaAsSent());
    EXPECT_EQ(machine->sector(kPortA, 3, 0x0102)[511], 0xA5);
    Request past = readSector(3);
    wire::putBe32(past.frame() + 24 + 2, 143374744);  // CDB LBA: one past the last block
    ASSERT_EQ(send(*machine, kPortA, past), 0u);
    EXPECT_EQ(past.senseAsc(), 0x21);  // LBA out of range
}

TEST(Scsi, SenseFollowsTheReplyFrame) {
    auto machine = lab();
    Request r = Request::scsiIo(3, {0xC7, 0, 0, 0, 0, 0}, 0);
    ASSERT_EQ(send(*machine, kPortA, r), 0u);
    EXPECT_EQ(r.iocStatus(), kSuccess);
    EXPECT_EQ(r.scsiStatus(), kCheckCondition);
    EXPECT_EQ(r.scsiState(), kAutosenseValid);
    EXPECT_EQ(r.senseCount(), 18u);
    EXPECT_EQ(r.sense()[0], 0x70);  // fixed format, current
    EXPECT_EQ(r.sense()[7], 10);    // additional length
    EXPECT_EQ(r.senseKey(), 0x05);  // ILLEGAL REQUEST
    EXPECT_EQ(r.senseAsc(), 0x20);  // invalid command operation code

    Request evpd = Request::scsiIo(3, {0x12, 1, 0x80, 0, 0xFF, 0}, 255);
    ASSERT_EQ(send(*machine, kPortA, evpd), 0u);
    EXPECT_EQ(evpd.senseAsc(), 0x24);  // invalid field in CDB
}

TEST(Scsi, HiddenDisksAnswerOnlyThroughThePassThrough) {
    auto machine = lab();
    Request direct = inquiry(*machine, kPortA, 1);
    EXPECT_EQ(direct.iocStatus(), kDeviceNotThere);
    Request member = inquiry(*machine, kPortA, 1, true);  // physical disk 1 is target 1
    EXPECT_EQ(member.scsiStatus(), kGood);
    EXPECT_EQ(text(member.dataIn() + 36, 8), "3KS0A002");
    // Target 0 is the mirror itself.
    Request volume = inquiry(*machine, kPortA, 0);
    EXPECT_EQ(text(volume.dataIn() + 16, 9), "IR Mirror");
    Request capacity = readCapacity(0);
    ASSERT_EQ(send(*machine, kPortA, capacity), 0u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn()), 71687371u);
    Request missing = inquiry(*machine, kPortA, 9, true);
    EXPECT_EQ(missing.iocStatus(), kDeviceNotThere);
    Request bus1 = Request::scsiIo(3, {0x12, 0, 0, 0, 0xA4, 0}, 164);
    bus1.putFrame({{1, {1}}});  // Bus
    ASSERT_EQ(send(*machine, kPortA, bus1), 0u);
    EXPECT_EQ(bus1.iocStatus(), kInvalidBus);
}

TEST(Scsi, DevicesOfTheSecondController) {
    auto machine = lab();
    // A pending unit attention ends the first command other than INQUIRY, once.
    EXPECT_EQ(inquiry(*machine, kPortB, 3).scsiStatus(), kGood);
    Request first = readCapacity(3);
    ASSERT_EQ(send(*machine, kPortB, first), 0u);
    EXPECT_EQ(first.scsiStatus(), kCheckCondition);
    EXPECT_EQ(first.senseKey(), 0x06);  // UNIT ATTENTION
    EXPECT_EQ(first.senseAsc(), 0x29);  // power on or reset
    Request again = readCapacity(3);
    ASSERT_EQ(send(*machine, kPortB, again), 0u);
    EXPECT_TRUE(again.replyAreaAsSent());
    EXPECT_EQ(wire::getBe32(again.dataIn() + 4), 512u);

    EXPECT_EQ(inquiry(*machine, kPortB, 5).dataIn()[0], 0x05);             // CD-ROM
    EXPECT_EQ(inquiry(*machine, kPortB, 6).iocStatus(), kDeviceNotThere);  // silent
    EXPECT_EQ(inquiry(*machine, kPortB, 0).dataIn()[7] & 0x02, 0x02);      // CmdQue
    EXPECT_EQ(inquiry(*machine, kPortB, 0, true).dataIn()[7], 0x10);       // Sync only: 8 bits, no queuing
}

TEST(Scsi, TapeAnswersItsFirstInquiryThenBusy) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 9, "type": "tape", "busy": "afterFirstInquiry"}]}}]})");
    EXPECT_EQ(inquiry(*machine, 0, 9).dataIn()[0], 0x01);  // sequential-access device
    EXPECT_EQ(inquiry(*machine, 0, 9).scsiStatus(), kBusy);
}

TEST(Scsi, EnablingInformationalExceptionsReportsATrippedDrive) {
    auto machine = lab();
    // MODE SENSE(6) of the informational-exceptions page 0x1C; DEXCPT is bit 3 of page byte 2.
    Request sense = Request::scsiIo(4, {0x1A, 0, 0x1C, 0, 0x18, 0}, 24);
    ASSERT_EQ(send(*machine, kPortB, sense), 0u);
    ASSERT_EQ(sense.dataIn()[12] & 0x3F, 0x1C);
    EXPECT_NE(sense.dataIn()[14] & 0x08, 0);
    const size_t before = machine->controller(kPortB)->events.size();

    Request select = Request::scsiIo(4, {0x15, 0x10, 0, 0, 0x18, 0}, 24, true);
    std::copy(sense.dataIn(), sense.dataIn() + 24, select.dataOut());
    std::fill(select.dataOut(), select.dataOut() + 3, 0);
    select.dataOut()[14] &= static_cast<uint8_t>(~0x08);
    select.dataOut()[15] = 6;
    Request repeat = select;
    ASSERT_EQ(send(*machine, kPortB, select), 0u);
    EXPECT_NE(select.scsiStatus(), kCheckCondition);
    const auto& events = machine->controller(kPortB)->events;
    ASSERT_EQ(events.size(), before + 1);
    const EventRecord& e = events.back();
    // SCSI device status change (0x0C): target 4, bus 0, reason 5 (SMART data), ASC 0x5D.
    EXPECT_EQ(e.code, 0x0Cu);
    EXPECT_EQ(e.data, (std::array<uint8_t, 8>{4, 0, 0x05, 0, 0x5D, 0, 0, 0}));

    ASSERT_EQ(send(*machine, kPortB, repeat), 0u);  // reported once only
    EXPECT_EQ(events.size(), before + 1);
}

// The firmware watches the disks of its RAID configuration itself: a member's or a hot
// spare's trip is counted in its physical disk page and queued as a RAID event (0x0B, reason
// 0x0A) whatever DEXCPT says; a free disk with DEXCPT set reports nothing.
TEST(Scsi, TheFirmwareReportsARaidDisksTripItself) {
    auto machine = lab();
    const auto& events = machine->controller(kPortA)->events;
    for (const int target : {0, 2}) {  // a mirror member, the hot spare
        SCOPED_TRACE(target);
        const size_t before = events.size();
        machine->tripSmart(kPortA, target);
        const PhysDisk* disk = nullptr;
        for (const PhysDisk& p : machine->controller(kPortA)->physDisks) {
            if (p.target == target)
                disk = &p;
        }
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->smartCount, 1u);
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back().code, 0x0Bu);
        EXPECT_EQ(events.back().data[2], 0x0A);
        EXPECT_EQ(events.back().data[3], disk->num);
        EXPECT_EQ(events.back().data[4], 0x5D);
    }
    const size_t before = events.size();
    machine->tripSmart(kPortA, 3);  // a free disk
    EXPECT_EQ(events.size(), before);
}

// SCSI enclosure processor request (function 0x18, 7 words): TargetID 0, Bus 1, Action 4
// (1 read status, 0 write status), SlotStatus 12-15; the reply's SlotStatus at 20-23.
Request slotRead(uint8_t target) {
    Request read = Request::passThrough(0x18, 7, false, 24);
    read.putFrame({{0, {target}}, {4, {0x01}}});
    return read;
}

constexpr uint32_t kSlotIdentify = 0x00020000;

TEST(Scsi, EnclosureSlotIdentify) {
    auto machine = lab();
    Request read = slotRead(3);
    ASSERT_EQ(send(*machine, kPortA, read), 0u);
    ASSERT_EQ(read.iocStatus(), kSuccess);
    const uint32_t status = read.reply32(20);

    Request write = Request::passThrough(0x18, 7, true, 16);
    write.putFrame({{0, {3}}, {4, {0x00}}, {12, Request::le32(status | kSlotIdentify)}});
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_EQ(machine->slotStatus(kPortA, 3), status | kSlotIdentify);
    Request again = slotRead(3);
    ASSERT_EQ(send(*machine, kPortA, again), 0u);
    EXPECT_EQ(again.reply32(20), status | kSlotIdentify);

    // A target in no enclosure slot, and a controller without an enclosure.
    Request outside = slotRead(9);
    ASSERT_EQ(send(*machine, kPortA, outside), 0u);
    EXPECT_EQ(outside.iocStatus(), kDeviceNotThere);
    Request none = slotRead(3);
    ASSERT_EQ(send(*machine, kPortB, none), 0u);
    EXPECT_EQ(none.iocStatus(), kDeviceNotThere);
}

}  // namespace
}  // namespace kelpra::emu::test
