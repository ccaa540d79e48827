// IOC facts and the configuration pages: header lengths, contents, writes and refusals.
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

namespace cfg = mpi::config;

TEST(IocFacts, AnswersIdentityAndEchoesTheContext) {
    auto machine = lab();
    Request facts = Request::passThrough(mpi::kFunctionIocFacts, 3);
    wire::putLe32(facts.frame() + mpi::kMsgContext, 0xFACE);
    ASSERT_EQ(send(*machine, kPortB, facts), 0u);
    const uint8_t* r = facts.reply();
    EXPECT_EQ(r[mpi::kFunction], mpi::kFunctionIocFacts);
    EXPECT_EQ(r[mpi::kMsgLength], mpi::facts::kReplyWords);
    EXPECT_EQ(wire::getLe32(r + mpi::kMsgContext), 0xFACEu);
    EXPECT_EQ(r[mpi::facts::kIOCNumber], 1);
    EXPECT_EQ(wire::getLe16(r + mpi::facts::kIOCExceptions), 0);
    EXPECT_EQ(r[mpi::facts::kMaxDevices], 16);
    EXPECT_EQ(wire::getLe32(r + mpi::facts::kFWVersion), 0x01031e00u);
    EXPECT_EQ(facts.iocStatus(), 0);
}

struct PageCase {
    const char* name;
    uint8_t type;
    uint8_t number;
    uint32_t address;
    uint8_t words;
};

class PageHeader : public testing::TestWithParam<PageCase> {};

TEST_P(PageHeader, GivesTheLengthThatTheReadReturns) {
    auto machine = lab();
    const PageCase& c = GetParam();
    Request header = Request::config(cfg::kActionHeader, c.type, c.number, c.address);
    ASSERT_EQ(send(*machine, kPortA, header), 0u);
    ASSERT_EQ(header.iocStatus(), 0);
    const uint8_t* h = header.reply() + cfg::kPageHeader;
    EXPECT_EQ(h[cfg::kHdrLength], c.words);
    EXPECT_EQ(h[cfg::kHdrNumber], c.number);
    EXPECT_EQ(h[cfg::kHdrType], c.type);
    const std::vector<uint8_t> page = readPage(*machine, kPortA, c.type, c.number, c.address);
    EXPECT_EQ(page[cfg::kHdrLength], c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageHeader,
    testing::Values(PageCase{"IoUnit0", cfg::kTypeIoUnit, 0, 0, 3}, PageCase{"IoUnit2", cfg::kTypeIoUnit, 2, 0, 7},
                    PageCase{"Ioc2", cfg::kTypeIoc, 2, 0, 3 + 2 * 2}, PageCase{"Ioc3", cfg::kTypeIoc, 3, 0, 2 + 6},
                    PageCase{"Ioc4", cfg::kTypeIoc, 4, 0, 2 + 4}, PageCase{"ScsiPort1", cfg::kTypeScsiPort, 1, 0, 3},
                    PageCase{"ScsiPort2", cfg::kTypeScsiPort, 2, 0, 19},
                    PageCase{"RaidVolume0", cfg::kTypeRaidVolume, 0, 0x0000, 12},
                    PageCase{"RaidPhysDisk0", cfg::kTypeRaidPhysDisk, 0, 1, 30}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ConfigPages, DefaultLabContents) {
    auto machine = lab();
    const auto io0 = readPage(*machine, kPortA, cfg::kTypeIoUnit, 0);
    EXPECT_EQ(wire::getLe32(&io0[mpi::iounit0::kUniqueValue]), 0x89abcdefu);
    EXPECT_EQ(wire::getLe32(&io0[mpi::iounit0::kUniqueValue + 4]), 0x01234567u);

    const auto ioc2 = readPage(*machine, kPortA, cfg::kTypeIoc, 2);
    EXPECT_EQ(wire::getLe32(&ioc2[mpi::ioc2::kCapabilities]), 0x20000007u);
    EXPECT_EQ(ioc2[mpi::ioc2::kNumActiveVolumes], 1);
    EXPECT_EQ(ioc2[mpi::ioc2::kMaxVolumes], 2);
    EXPECT_EQ(ioc2[mpi::ioc2::kMaxPhysDisks], 6);
    EXPECT_EQ(ioc2[mpi::ioc2::kVolumes + mpi::ioc2::kVolType], mpi::volume0::kTypeMirroring);

    const auto ioc3 = readPage(*machine, kPortA, cfg::kTypeIoc, 3);
    ASSERT_EQ(ioc3[mpi::ioc3::kNumPhysDisks], 3);  // two members and the hot spare
    EXPECT_EQ(ioc3[mpi::ioc3::kDisks + 2 * 4 + mpi::ioc3::kDiskId], 2);

    const auto ioc4 = readPage(*machine, kPortA, cfg::kTypeIoc, 4);
    EXPECT_EQ(ioc4[mpi::ioc4::kActiveSep], 1);
    EXPECT_EQ(ioc4[mpi::ioc4::kSeps + mpi::ioc4::kSepTargetId], 8);

    const auto port1 = readPage(*machine, kPortA, cfg::kTypeScsiPort, 1);
    EXPECT_EQ(wire::getLe32(&port1[mpi::port1::kConfiguration]), 0x00800007u);

    const auto volume = readPage(*machine, kPortB, cfg::kTypeRaidVolume, 0, 0);
    EXPECT_EQ(volume[mpi::volume0::kVolumeType], mpi::volume0::kTypeEnhancedMirroring);
    EXPECT_EQ(volume[mpi::volume0::kStatusFlags], mpi::volume0::kFlagEnabled | mpi::volume0::kFlagResyncInProgress);
    EXPECT_EQ(volume[mpi::volume0::kStatusState], mpi::volume0::kStateDegraded);
    EXPECT_EQ(wire::getLe32(&volume[mpi::volume0::kMaxLba]), 35843670u * 3 / 2 - 1);
    EXPECT_EQ(volume[mpi::volume0::kNumPhysDisks], 3);

    const auto spare = readPage(*machine, kPortA, cfg::kTypeRaidPhysDisk, 0, 2);
    EXPECT_EQ(spare[mpi::physdisk0::kPhysDiskId], 2);
    EXPECT_EQ(spare[mpi::physdisk0::kHotSparePool], 1);
    EXPECT_EQ(wire::getLe32(&spare[mpi::physdisk0::kMaxLba]), 71687371u);
}

TEST(ConfigPages, IoUnitPage2WriteToNonVolatileCopyTakesEffectAtOnce) {
    auto machine = lab();
    std::vector<uint8_t> page = readPage(*machine, kPortB, cfg::kTypeIoUnit, 2, 0, cfg::kActionReadNvram);
    ASSERT_EQ(wire::getLe32(&page[mpi::iounit2::kFlags]), mpi::iounit2::kFlagPauseOnError);
    Request write = Request::config(cfg::kActionWriteNvram, cfg::kTypeIoUnit, 2, 0, 7);
    wire::putLe32(&page[mpi::iounit2::kFlags], 0x4);
    std::copy(page.begin(), page.end(), write.at(64));
    ASSERT_EQ(send(*machine, kPortB, write), 0u);
    ASSERT_EQ(write.iocStatus(), 0);
    for (uint8_t action : {cfg::kActionReadNvram, cfg::kActionReadCurrent})
        EXPECT_EQ(wire::getLe32(&readPage(*machine, kPortB, cfg::kTypeIoUnit, 2, 0, action)[4]), 0x4u);
}

TEST(ConfigPages, IocPage4WriteReplacesTheEnclosureList) {
    auto machine = lab();
    Request write = Request::config(cfg::kActionWriteCurrent, cfg::kTypeIoc, 4, 0, 4);
    uint8_t* data = write.at(64);
    data[cfg::kHdrLength] = 6;
    data[cfg::kHdrNumber] = 4;
    data[cfg::kHdrType] = cfg::kTypeIoc;
    data[mpi::ioc4::kActiveSep] = 2;
    data[mpi::ioc4::kMaxSep] = 4;
    data[mpi::ioc4::kSeps] = 8;
    data[mpi::ioc4::kSeps + 4] = 12;
    Request tooMany = write;
    tooMany.at(64)[mpi::ioc4::kActiveSep] = 3;  // more entries than the written length holds
    Request tooLarge = write;
    tooLarge.at(64)[mpi::ioc4::kMaxSep] = 254;  // a MaxSEP whose page could not state its own length
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    ASSERT_EQ(write.iocStatus(), 0);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 4)[mpi::ioc4::kSeps + 4], 12);
    ASSERT_EQ(send(*machine, kPortA, tooMany), 0u);
    EXPECT_EQ(tooMany.iocStatus(), mpi::kStatusConfigInvalidData);
    ASSERT_EQ(send(*machine, kPortA, tooLarge), 0u);
    EXPECT_EQ(tooLarge.iocStatus(), mpi::kStatusConfigInvalidData);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 4).at(mpi::ioc4::kMaxSep), 4);
}

struct RefusalCase {
    const char* name;
    uint8_t action;
    uint8_t type;
    uint8_t number;
    uint32_t address;
    uint16_t status;
};

class ConfigRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ConfigRefusal, AnswersTheFailingStatus) {
    auto machine = lab();
    const RefusalCase& c = GetParam();
    Request request = Request::config(c.action, c.type, c.number, c.address, 8);
    request.at(64)[cfg::kHdrLength] = 8;
    request.at(64)[cfg::kHdrNumber] = c.number;
    request.at(64)[cfg::kHdrType] = c.type;
    ASSERT_EQ(send(*machine, kPortA, request), 0u);
    EXPECT_EQ(request.iocStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigRefusal,
    testing::Values(
        RefusalCase{"UnknownPage", cfg::kActionHeader, cfg::kTypeIoc, 9, 0, mpi::kStatusConfigInvalidPage},
        RefusalCase{"UnknownType", cfg::kActionHeader, 0x07, 0, 0, mpi::kStatusConfigInvalidPage},
        RefusalCase{"NoSuchVolume", cfg::kActionHeader, cfg::kTypeRaidVolume, 0, 0x0105, mpi::kStatusConfigInvalidPage},
        RefusalCase{"NoSuchPhysDisk", cfg::kActionReadCurrent, cfg::kTypeRaidPhysDisk, 0, 9,
                    mpi::kStatusConfigInvalidPage},
        RefusalCase{"SecondPort", cfg::kActionHeader, cfg::kTypeScsiPort, 1, 1, mpi::kStatusConfigInvalidPage},
        RefusalCase{"ReadOnlyPage", cfg::kActionWriteCurrent, cfg::kTypeIoc, 2, 0, mpi::kStatusConfigInvalidAction},
        RefusalCase{"UnknownAction", 0x09, cfg::kTypeIoc, 2, 0, mpi::kStatusConfigInvalidAction}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ConfigPages, UnknownFunctionIsRefused) {
    auto machine = lab();
    Request request = Request::passThrough(0x42, 3);
    ASSERT_EQ(send(*machine, kPortA, request), 0u);
    EXPECT_EQ(request.iocStatus(), mpi::kStatusInvalidFunction);
    EXPECT_EQ(request.reply()[mpi::kFunction], 0x42);
}

TEST(ConfigPages, DataLengthPastTheBufferIsAnInvalidSgl) {
    auto machine = lab();
    Request read = Request::config(cfg::kActionReadCurrent, cfg::kTypeIoc, 2, 0, 7);
    wire::putLe32(read.at(drv::kPassDataLength), 1024 - drv::kDataIn + 1);
    ASSERT_EQ(send(*machine, kPortA, read), 0u);
    EXPECT_EQ(read.iocStatus(), mpi::kStatusInvalidSgl);

    // The driver takes only the 28 + Length bytes the header gives, even when the buffer is larger;
    // a write whose data runs past them is refused and changes nothing.
    Request write = Request::config(cfg::kActionWriteCurrent, cfg::kTypeIoc, 4, 0, 3);
    write.dataOut()[cfg::kHdrLength] = 3;
    write.dataOut()[cfg::kHdrNumber] = 4;
    write.dataOut()[cfg::kHdrType] = cfg::kTypeIoc;
    write.dataOut()[mpi::ioc4::kActiveSep] = 1;
    write.dataOut()[mpi::ioc4::kMaxSep] = 4;
    write.dataOut()[mpi::ioc4::kSeps + mpi::ioc4::kSepTargetId] = 12;
    wire::putLe32(write.at(drv::kLength), 200);
    wire::putLe32(write.at(drv::kPassDataLength), drv::kHeaderSize + 200 - 64 + 1);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_EQ(write.iocStatus(), mpi::kStatusInvalidSgl);
    EXPECT_EQ(readPage(*machine, kPortA, cfg::kTypeIoc, 4)[mpi::ioc4::kSeps + mpi::ioc4::kSepTargetId], 8);
}

}  // namespace
}  // namespace kelpra::emu::test
