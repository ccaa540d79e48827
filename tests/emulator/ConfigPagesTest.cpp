// IOC facts and the configuration pages: header lengths, contents, writes and refusals.
// Offsets and codes are those of the request, reply and page formats: Config Action at frame
// byte 0, the page header (version, length in words, number, type) at reply byte 20 and at the
// start of every page; page types 0x00 IO unit, 0x01 IOC, 0x03 SCSI port, 0x08 RAID volume,
// 0x0A RAID physical disk; actions 0x00 header, 0x01 read, 0x02 write current, 0x04 write and
// 0x06 read non-volatile; IOCStatus 0x0020 invalid action, 0x0022 invalid page, 0x0023
// invalid data. IOC page 4: ActiveSEP 4, MaxSEP 5, entries of 4 bytes from 8 (target, bus).
#include <gtest/gtest.h>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

TEST(IocFacts, AnswersIdentityAndEchoesTheContext) {
    auto machine = lab();
    Request facts = Request::passThrough(0x03, 3);
    wire::putLe32(facts.frame() + 8, 0xFACE);
    ASSERT_EQ(send(*machine, kPortB, facts), 0u);
    const uint8_t* r = facts.reply();
    EXPECT_EQ(r[3], 0x03);
    EXPECT_EQ(r[2], 15);
    EXPECT_EQ(wire::getLe32(r + 8), 0xFACEu);
    EXPECT_EQ(r[6], 1);
    EXPECT_EQ(wire::getLe16(r + 12), 0);
    EXPECT_EQ(r[46], 16);
    EXPECT_EQ(wire::getLe32(r + 56), 0x01031e00u);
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
    Request header = Request::config(0x00, c.type, c.number, c.address);
    ASSERT_EQ(send(*machine, kPortA, header), 0u);
    ASSERT_EQ(header.iocStatus(), 0);
    const uint8_t* h = header.reply() + 20;
    EXPECT_EQ(h[1], c.words);
    EXPECT_EQ(h[2], c.number);
    EXPECT_EQ(h[3], c.type);
    const std::vector<uint8_t> page = readPage(*machine, kPortA, c.type, c.number, c.address);
    EXPECT_EQ(page[1], c.words);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageHeader,
                         testing::Values(PageCase{"IoUnit0", 0x00, 0, 0, 3}, PageCase{"IoUnit2", 0x00, 2, 0, 7},
                                         PageCase{"Ioc2", 0x01, 2, 0, 3 + 2 * 2}, PageCase{"Ioc3", 0x01, 3, 0, 2 + 6},
                                         PageCase{"Ioc4", 0x01, 4, 0, 2 + 4}, PageCase{"ScsiPort1", 0x03, 1, 0, 3},
                                         PageCase{"ScsiPort2", 0x03, 2, 0, 19},
                                         PageCase{"RaidVolume0", 0x08, 0, 0x0000, 12},
                                         PageCase{"RaidPhysDisk0", 0x0A, 0, 1, 30}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ConfigPages, DefaultLabContents) {
    auto machine = lab();
    const auto io0 = readPage(*machine, kPortA, 0x00, 0);
    EXPECT_EQ(wire::getLe32(&io0[4]), 0x89abcdefu);
    EXPECT_EQ(wire::getLe32(&io0[4 + 4]), 0x01234567u);

    const auto ioc2 = readPage(*machine, kPortA, 0x01, 2);
    EXPECT_EQ(wire::getLe32(&ioc2[4]), 0x20000007u);
    EXPECT_EQ(ioc2[8], 1);
    EXPECT_EQ(ioc2[9], 2);
    EXPECT_EQ(ioc2[11], 6);
    EXPECT_EQ(ioc2[12 + 4], 2);

    const auto ioc3 = readPage(*machine, kPortA, 0x01, 3);
    ASSERT_EQ(ioc3[4], 3);  // two members and the hot spare
    EXPECT_EQ(ioc3[8 + 2 * 4 + 0], 2);

    const auto ioc4 = readPage(*machine, kPortA, 0x01, 4);
    EXPECT_EQ(ioc4[4], 1);
    EXPECT_EQ(ioc4[8 + 0], 8);

    const auto port1 = readPage(*machine, kPortA, 0x03, 1);
    EXPECT_EQ(wire::getLe32(&port1[4]), 0x00800007u);

    const auto volume = readPage(*machine, kPortB, 0x08, 0, 0);
    EXPECT_EQ(volume[7], 1);
    EXPECT_EQ(volume[8], 0x01 | 0x04);
    EXPECT_EQ(volume[9], 1);
    EXPECT_EQ(wire::getLe32(&volume[16]), 35843670u * 3 / 2 - 1);
    EXPECT_EQ(volume[36], 3);

    const auto spare = readPage(*machine, kPortA, 0x0A, 0, 2);
    EXPECT_EQ(spare[4], 2);
    EXPECT_EQ(spare[10], 1);
    EXPECT_EQ(wire::getLe32(&spare[104]), 71687371u);
}

TEST(ConfigPages, IoUnitPage2WriteToNonVolatileCopyTakesEffectAtOnce) {
    auto machine = lab();
    std::vector<uint8_t> page = readPage(*machine, kPortB, 0x00, 2, 0, 0x06);
    ASSERT_EQ(wire::getLe32(&page[4]), 0x00000002);
    Request write = Request::config(0x04, 0x00, 2, 0, 7);
    wire::putLe32(&page[4], 0x4);
    std::copy(page.begin(), page.end(), write.at(64));
    ASSERT_EQ(send(*machine, kPortB, write), 0u);
    ASSERT_EQ(write.iocStatus(), 0);
    for (uint8_t action : {0x06, 0x01})
        EXPECT_EQ(wire::getLe32(&readPage(*machine, kPortB, 0x00, 2, 0, action)[4]), 0x4u);
}

TEST(ConfigPages, IocPage4WriteReplacesTheEnclosureList) {
    auto machine = lab();
    Request write = Request::config(0x02, 0x01, 4, 0, 4);
    uint8_t* data = write.at(64);
    data[1] = 6;
    data[2] = 4;
    data[3] = 0x01;
    data[4] = 2;
    data[5] = 4;
    data[8] = 8;
    data[8 + 4] = 12;
    Request tooMany = write;
    tooMany.at(64)[4] = 3;  // more entries than the written length holds
    Request tooLarge = write;
    tooLarge.at(64)[5] = 254;  // a MaxSEP whose page could not state its own length
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    ASSERT_EQ(write.iocStatus(), 0);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 4)[8 + 4], 12);
    ASSERT_EQ(send(*machine, kPortA, tooMany), 0u);
    EXPECT_EQ(tooMany.iocStatus(), 0x0023);
    ASSERT_EQ(send(*machine, kPortA, tooLarge), 0u);
    EXPECT_EQ(tooLarge.iocStatus(), 0x0023);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 4).at(5), 4);
}

// A page write is taken as written: a MaxSEP below ActiveSEP is not raised behind the writer's
// back (only a MaxSEP the page could not list, above 253, is refused as invalid data).
TEST(ConfigPages, IocPage4WriteIsTakenAsWritten) {
    auto machine = lab();
    Request write = Request::config(0x02, 0x01, 4, 0, 5);
    write.put(64, {{0, {0, 5, 4, 0x01}}, {4, {3, 1, 0, 0}}, {8, {8, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0}}});
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    ASSERT_EQ(write.iocStatus(), 0x0000);
    const std::vector<uint8_t> page = readPage(*machine, kPortA, 0x01, 4);
    EXPECT_EQ(page.at(4), 3);  // ActiveSEP
    EXPECT_EQ(page.at(5), 1);  // MaxSEP, as written
    EXPECT_EQ(page.at(16), 13);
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
    request.at(64)[1] = 8;
    request.at(64)[2] = c.number;
    request.at(64)[3] = c.type;
    ASSERT_EQ(send(*machine, kPortA, request), 0u);
    EXPECT_EQ(request.iocStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRefusal,
                         testing::Values(RefusalCase{"UnknownPage", 0x00, 0x01, 9, 0, 0x0022},
                                         RefusalCase{"UnknownType", 0x00, 0x07, 0, 0, 0x0022},
                                         RefusalCase{"NoSuchVolume", 0x00, 0x08, 0, 0x0105, 0x0022},
                                         RefusalCase{"NoSuchPhysDisk", 0x01, 0x0A, 0, 9, 0x0022},
                                         RefusalCase{"SecondPort", 0x00, 0x03, 1, 1, 0x0022},
                                         RefusalCase{"ReadOnlyPage", 0x02, 0x01, 2, 0, 0x0020},
                                         RefusalCase{"UnknownAction", 0x09, 0x01, 2, 0, 0x0020}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ConfigPages, UnknownFunctionIsRefused) {
    auto machine = lab();
    Request request = Request::passThrough(0x42, 3);
    ASSERT_EQ(send(*machine, kPortA, request), 0u);
    EXPECT_EQ(request.iocStatus(), 0x0001);
    EXPECT_EQ(request.reply()[3], 0x42);
}

TEST(ConfigPages, DataLengthPastTheBufferIsAnInvalidSgl) {
    auto machine = lab();
    Request read = Request::config(0x01, 0x01, 2, 0, 7);
    wire::putLe32(read.at(32), 1024 - 92 + 1);
    ASSERT_EQ(send(*machine, kPortA, read), 0u);
    EXPECT_EQ(read.iocStatus(), 0x0003);

    // The driver takes only the 28 + Length bytes the header gives, even when the buffer is larger;
    // a write whose data runs past them is refused and changes nothing.
    Request write = Request::config(0x02, 0x01, 4, 0, 3);
    write.dataOut()[1] = 3;
    write.dataOut()[2] = 4;
    write.dataOut()[3] = 0x01;
    write.dataOut()[4] = 1;
    write.dataOut()[5] = 4;
    write.dataOut()[8 + 0] = 12;
    wire::putLe32(write.at(24), 200);
    wire::putLe32(write.at(32), 28 + 200 - 64 + 1);
    ASSERT_EQ(send(*machine, kPortA, write), 0u);
    EXPECT_EQ(write.iocStatus(), 0x0003);
    EXPECT_EQ(readPage(*machine, kPortA, 0x01, 4)[8 + 0], 8);
}

}  // namespace
}  // namespace kelpra::emu::test
