// SCSI I/O and RAID pass-through to the devices, and the enclosure processor request.
#include <gtest/gtest.h>

#include <string>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

Request inquiry(EmulatedMachine& machine, unsigned port, uint8_t target, bool passThrough = false) {
    Request r = Request::scsiIo(target, {scsi::kInquiry, 0, 0, 0, 0xA4, 0}, 164, false, passThrough);
    wire::putLe32(r.frame() + mpi::scsiio::kDataLength, 255);
    EXPECT_EQ(send(machine, port, r), 0u);
    return r;
}

std::string text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(Scsi, InquiryOfADisk) {
    auto machine = lab();
    Request r = inquiry(*machine, kPortA, 3);
    EXPECT_EQ(r.iocStatus(), mpi::kStatusScsiDataUnderrun);  // 164 of the 255 bytes asked for
    EXPECT_EQ(r.scsiStatus(), scsi::kStatusGood);
    EXPECT_EQ(wire::getLe32(r.reply() + mpi::scsiio::kReplyTransferCount), 164u);
    const uint8_t* d = r.dataIn();
    EXPECT_EQ(d[0], scsi::kTypeDisk);
    EXPECT_EQ(d[7], scsi::kInqWBus32 | scsi::kInqWBus16 | scsi::kInqSync | scsi::kInqCmdQue);
    EXPECT_EQ(text(d + 8, 8), "VEXA    ");
    EXPECT_EQ(text(d + 16, 16), "VX73LP          ");
    EXPECT_EQ(text(d + 32, 4), "0100");
    EXPECT_EQ(text(d + 36, 8), "3LM0B004");
    EXPECT_EQ(text(d + 114, 12), "FRU-73LP-02 ");
    EXPECT_EQ(r.dataIn()[164], 0);  // nothing past what the device returned
}

TEST(Scsi, CapacityModePagesAndSectors) {
    auto machine = lab();
    Request capacity = Request::scsiIo(3, {scsi::kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(send(*machine, kPortA, capacity), 0u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn()), 143374743u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn() + 4), 512u);

    Request cache = Request::scsiIo(3, {scsi::kModeSense6, 0, 0x08, 0, 0x20, 0}, 32);
    ASSERT_EQ(send(*machine, kPortA, cache), 0u);
    EXPECT_EQ(cache.dataIn()[3], 8);             // block descriptor length
    EXPECT_EQ(cache.dataIn()[12] & 0x3F, 0x08);  // caching page
    EXPECT_EQ(cache.dataIn()[14] & scsi::kCachingWce, 0);

    // Switch the write cache on, as the library's MODE SELECT does.
    Request select = Request::scsiIo(3, {scsi::kModeSelect6, 0x11, 0, 0, 0x20, 0}, 32, true);
    std::copy(cache.dataIn(), cache.dataIn() + 32, select.dataOut());
    std::fill(select.dataOut(), select.dataOut() + 3, 0);
    select.dataOut()[12] &= 0x7F;
    select.dataOut()[14] |= scsi::kCachingWce;
    ASSERT_EQ(send(*machine, kPortA, select), 0u);
    EXPECT_EQ(select.scsiStatus(), scsi::kStatusGood);
    EXPECT_TRUE(machine->device(kPortA, 3)->writeCache);

    // Target 4 cannot change its cache: the changeable mask is empty and a change is refused.
    Request mask = Request::scsiIo(4, {scsi::kModeSense6, 0, 0x48, 0, 0x20, 0}, 32);
    ASSERT_EQ(send(*machine, kPortA, mask), 0u);
    EXPECT_EQ(mask.dataIn()[14], 0);
    Request refused = Request::scsiIo(4, {scsi::kModeSelect6, 0x11, 0, 0, 0x20, 0}, 32, true);
    std::copy(cache.dataIn(), cache.dataIn() + 32, refused.dataOut());
    refused.dataOut()[0] = 0;
    ASSERT_EQ(send(*machine, kPortA, refused), 0u);
    EXPECT_EQ(refused.scsiStatus(), scsi::kStatusCheckCondition);
    EXPECT_EQ(refused.senseAsc(), scsi::kAscInvalidFieldInParameters);

    // Sector 0 carries the master boot record the topology asked for; writes read back.
    Request mbr = Request::scsiIo(3, {scsi::kRead10, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512);
    ASSERT_EQ(send(*machine, kPortA, mbr), 0u);
    EXPECT_EQ(mbr.iocStatus(), 0);
    EXPECT_EQ(mbr.dataIn()[450], 0x07);
    EXPECT_EQ(mbr.dataIn()[510], 0x55);
    Request write = Request::scsiIo(3, {scsi::kWrite10, 0, 0, 0, 0x01, 0x02, 0, 0, 1, 0}, 512, true);
    std::fill(write.dataOut(), write.dataOut() + 512, 0xA5);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_EQ(machine->sector(kPortA, 3, 0x0102)[511], 0xA5);
    Request past = Request::scsiIo(3, {scsi::kRead10, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512);
    wire::putBe32(past.frame() + mpi::scsiio::kCdb + 2, 143374744);  // one past the last block
    ASSERT_EQ(send(*machine, kPortA, past), 0u);
    EXPECT_EQ(past.senseAsc(), scsi::kAscLbaOutOfRange);
}

TEST(Scsi, SenseFollowsTheReplyFrame) {
    auto machine = lab();
    Request r = Request::scsiIo(3, {0xC7, 0, 0, 0, 0, 0}, 0);
    ASSERT_EQ(send(*machine, kPortA, r), 0u);
    EXPECT_EQ(r.iocStatus(), 0);
    EXPECT_EQ(r.scsiStatus(), scsi::kStatusCheckCondition);
    EXPECT_EQ(r.reply()[mpi::scsiio::kReplyScsiState], mpi::scsiio::kStateAutosenseValid);
    EXPECT_EQ(wire::getLe32(r.reply() + mpi::scsiio::kReplySenseCount), scsi::kSenseSize);
    EXPECT_EQ(r.at(60)[0], scsi::kSenseCurrentFixed);
    EXPECT_EQ(r.senseKey(), scsi::kKeyIllegalRequest);
    EXPECT_EQ(r.senseAsc(), scsi::kAscInvalidOpcode);

    Request evpd = Request::scsiIo(3, {scsi::kInquiry, 1, 0x80, 0, 0xFF, 0}, 255);
    ASSERT_EQ(send(*machine, kPortA, evpd), 0u);
    EXPECT_EQ(evpd.senseAsc(), scsi::kAscInvalidFieldInCdb);
}

TEST(Scsi, HiddenDisksAnswerOnlyThroughThePassThrough) {
    auto machine = lab();
    Request direct = inquiry(*machine, kPortA, 1);
    EXPECT_EQ(direct.iocStatus(), mpi::kStatusScsiDeviceNotThere);
    Request member = inquiry(*machine, kPortA, 1, true);  // physical disk 1 is target 1
    EXPECT_EQ(member.scsiStatus(), scsi::kStatusGood);
    EXPECT_EQ(text(member.dataIn() + 36, 8), "3KS0A002");
    // Target 0 is the mirror itself.
    Request volume = inquiry(*machine, kPortA, 0);
    EXPECT_EQ(text(volume.dataIn() + 16, 9), "IR Mirror");
    Request capacity = Request::scsiIo(0, {scsi::kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(send(*machine, kPortA, capacity), 0u);
    EXPECT_EQ(wire::getBe32(capacity.dataIn()), 71687371u);
    Request missing = inquiry(*machine, kPortA, 9, true);
    EXPECT_EQ(missing.iocStatus(), mpi::kStatusScsiDeviceNotThere);
    Request bus1 = Request::scsiIo(3, {scsi::kInquiry, 0, 0, 0, 0xA4, 0}, 164);
    bus1.frame()[mpi::scsiio::kBus] = 1;
    ASSERT_EQ(send(*machine, kPortA, bus1), 0u);
    EXPECT_EQ(bus1.iocStatus(), mpi::kStatusScsiInvalidBus);
}

TEST(Scsi, DevicesOfTheSecondController) {
    auto machine = lab();
    // A pending unit attention ends the first command other than INQUIRY, once.
    EXPECT_EQ(inquiry(*machine, kPortB, 3).scsiStatus(), scsi::kStatusGood);
    Request first = Request::scsiIo(3, {scsi::kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(send(*machine, kPortB, first), 0u);
    EXPECT_EQ(first.scsiStatus(), scsi::kStatusCheckCondition);
    EXPECT_EQ(first.senseKey(), scsi::kKeyUnitAttention);
    EXPECT_EQ(first.senseAsc(), scsi::kAscPowerOnReset);
    Request again = Request::scsiIo(3, {scsi::kReadCapacity10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_EQ(send(*machine, kPortB, again), 0u);
    EXPECT_EQ(again.scsiStatus(), scsi::kStatusGood);

    EXPECT_EQ(inquiry(*machine, kPortB, 5).dataIn()[0], scsi::kTypeCdrom);
    EXPECT_EQ(inquiry(*machine, kPortB, 6).iocStatus(), mpi::kStatusScsiDeviceNotThere);  // silent
    EXPECT_EQ(inquiry(*machine, kPortB, 0).dataIn()[7] & scsi::kInqCmdQue, scsi::kInqCmdQue);
    EXPECT_EQ(inquiry(*machine, kPortB, 0, true).dataIn()[7], scsi::kInqSync);  // 8 bits, no queuing
}

TEST(Scsi, TapeAnswersItsFirstInquiryThenBusy) {
    auto machine = machineFrom(R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 9, "type": "tape", "busy": "afterFirstInquiry"}]}}]})");
    EXPECT_EQ(inquiry(*machine, 0, 9).dataIn()[0], scsi::kTypeTape);
    EXPECT_EQ(inquiry(*machine, 0, 9).scsiStatus(), scsi::kStatusBusy);
}

TEST(Scsi, EnablingInformationalExceptionsReportsATrippedDrive) {
    auto machine = lab();
    Request sense = Request::scsiIo(4, {scsi::kModeSense6, 0, 0x1C, 0, 0x18, 0}, 24);
    ASSERT_EQ(send(*machine, kPortB, sense), 0u);
    ASSERT_EQ(sense.dataIn()[12] & 0x3F, 0x1C);
    EXPECT_NE(sense.dataIn()[14] & scsi::kIeDexcpt, 0);
    const size_t before = machine->controller(kPortB)->events.size();

    Request select = Request::scsiIo(4, {scsi::kModeSelect6, 0x10, 0, 0, 0x18, 0}, 24, true);
    std::copy(sense.dataIn(), sense.dataIn() + 24, select.dataOut());
    std::fill(select.dataOut(), select.dataOut() + 3, 0);
    select.dataOut()[14] &= static_cast<uint8_t>(~scsi::kIeDexcpt);
    select.dataOut()[15] = 6;
    Request repeat = select;
    ASSERT_EQ(send(*machine, kPortB, select), 0u);
    EXPECT_EQ(select.scsiStatus(), scsi::kStatusGood);
    const auto& events = machine->controller(kPortB)->events;
    ASSERT_EQ(events.size(), before + 1);
    const EventRecord& e = events.back();
    EXPECT_EQ(e.code, mpi::event::kScsiDeviceStatusChange);
    EXPECT_EQ(e.data, (std::array<uint8_t, 8>{4, 0, mpi::event::kDeviceSmartData, 0, 0x5D, 0, 0, 0}));

    ASSERT_EQ(send(*machine, kPortB, repeat), 0u);  // reported once only
    EXPECT_EQ(events.size(), before + 1);
}

Request slotRead(uint8_t target) {
    Request read = Request::passThrough(mpi::kFunctionEnclosureProcessor, 7, false, 24);
    read.frame()[mpi::sep::kTargetId] = target;
    read.frame()[mpi::sep::kAction] = mpi::sep::kActionReadStatus;
    return read;
}

TEST(Scsi, EnclosureSlotIdentify) {
    auto machine = lab();
    Request read = slotRead(3);
    ASSERT_EQ(send(*machine, kPortA, read), 0u);
    ASSERT_EQ(read.iocStatus(), 0);
    const uint32_t status = wire::getLe32(read.reply() + mpi::sep::kReplySlotStatus);

    Request write = Request::passThrough(mpi::kFunctionEnclosureProcessor, 7, true, 16);
    write.frame()[mpi::sep::kTargetId] = 3;
    write.frame()[mpi::sep::kAction] = mpi::sep::kActionWriteStatus;
    wire::putLe32(write.frame() + mpi::sep::kSlotStatus, status | mpi::sep::kSlotIdentify);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_EQ(machine->slotStatus(kPortA, 3), status | mpi::sep::kSlotIdentify);
    Request again = slotRead(3);
    ASSERT_EQ(send(*machine, kPortA, again), 0u);
    EXPECT_EQ(wire::getLe32(again.reply() + mpi::sep::kReplySlotStatus), status | mpi::sep::kSlotIdentify);

    // A target in no enclosure slot, and a controller without an enclosure.
    Request outside = slotRead(9);
    ASSERT_EQ(send(*machine, kPortA, outside), 0u);
    EXPECT_EQ(outside.iocStatus(), mpi::kStatusScsiDeviceNotThere);
    Request none = slotRead(3);
    ASSERT_EQ(send(*machine, kPortB, none), 0u);
    EXPECT_EQ(none.iocStatus(), mpi::kStatusScsiDeviceNotThere);
}

}  // namespace
}  // namespace kelpra::emu::test
