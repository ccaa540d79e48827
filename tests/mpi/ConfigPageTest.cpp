#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/Trace.h"
#include "mpi/IOCFacts.h"
#include "mpi/IOCPage2.h"
#include "mpi/IOCPage3.h"
#include "mpi/IOCPage4.h"
#include "mpi/IOUnitPage0.h"
#include "mpi/IOUnitPage2.h"
#include "mpi/OperationScope.h"
#include "mpi/RaidAction.h"
#include "mpi/RaidPhysicalDiskPage0.h"
#include "mpi/RaidVolumePage0.h"
#include "mpi/SCSIPortPage1.h"
#include "mpi/SCSIPortPage2.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/MpiFixtures.h"
#include "tests/support/CapturedOutput.h"

namespace {

using namespace kelpra::test;
using Bytes = std::vector<uint8_t>;

// A page of `words` words with its header and the given bytes from offset 4 on.
Bytes pageOf(uint8_t type, uint8_t number, size_t words, Bytes body = {}) {
    // The first four bytes are version, length in words, number and type. The body starts at
    // offset 4, so body[i] lands at page byte i + 4; a body longer than the page is cut off, and
    // bytes it does not cover stay zero.
    Bytes page(words * 4, 0);
    page[0] = 1;
    page[1] = static_cast<uint8_t>(words);
    page[2] = number;
    page[3] = type;
    for (size_t i = 0; i < body.size() && 4 + i < page.size(); ++i) page[4 + i] = body[i];
    return page;
}

class ConfigPageTest : public testing::Test {
protected:
    // statedWords lets a test announce a length other than the page's own. The handler and the
    // fixture share one server, so settings made after this call, such as version, still take
    // effect, and pages written to it can be inspected later.
    void serve(Bytes page, int statedWords = -1) {
        server = std::make_shared<PageServer>();
        server->page = std::move(page);
        server->pageLengthWords = statedWords;
        machine->handler = [s = server](unsigned port, uint8_t* buffer, uint32_t size) {
            return (*s)(port, buffer, size);
        };
    }
    // debugMask is global; left set, it would make later tests print trace lines.
    void TearDown() override { debugMask = 0; }

    const uint8_t* frame(size_t request) const { return machine->requests.at(request).sent.data() + wire::kFrame; }

    // Declared before scope, which is initialised from it; members are built in declaration order.
    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
    std::shared_ptr<PageServer> server;
};

struct PageCase {
    const char* name;
    std::function<void()> make;
    uint8_t type;
    uint8_t number;
    uint32_t address;
    uint8_t readAction;
};

class PageRequests : public ConfigPageTest, public testing::WithParamInterface<PageCase> {};

TEST_P(PageRequests, HeaderThenReadWithTheHeadersVersionAndLength) {
    const PageCase& c = GetParam();
    serve(pageOf(c.type, c.number, 6));
    server->version = 3;
    c.make();
    ASSERT_EQ(machine->requests.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const uint8_t* b = machine->requests[i].sent.data();
        EXPECT_EQ(get16At(b + 28), 0u);    // read
        EXPECT_EQ(get16At(b + 30), 7u);    // request words
        EXPECT_EQ(get32At(b + 32), 512u);  // data length
        const uint8_t* f = frame(i);
        EXPECT_EQ(f[2], 0);
        EXPECT_EQ(f[3], 0x04);
        EXPECT_EQ(f[7], 0);
        EXPECT_EQ(f[22], c.number);
        EXPECT_EQ(f[23], c.type);
        EXPECT_EQ(get32At(f + 24), c.address);
    }
    // The header request goes out with version and length zero. The read then repeats what the
    // reply stated, version 3 and length 6, and carries a different message context.
    EXPECT_EQ(frame(0)[0], 0x00);
    EXPECT_EQ(get32At(frame(0) + 8), 0xECAFu);
    EXPECT_EQ(frame(0)[20], 0);
    EXPECT_EQ(frame(0)[21], 0);
    EXPECT_EQ(frame(1)[0], c.readAction);
    EXPECT_EQ(get32At(frame(1) + 8), 0xEEEEu);
    EXPECT_EQ(frame(1)[20], 3);
    EXPECT_EQ(frame(1)[21], 6);
}

// A volume's page address has the bus in the second byte and the ID in the lowest: bus 1, ID 2
// gives 0x102. SCSIPortPage1 is built with 0x101 yet must ask for address 0x01, so the low byte
// alone counts. IOUnitPage2 is read with action 0x06 where the others use 0x01.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageRequests,
    testing::Values(PageCase{"IOCPage2", [] { IOCPage2 p(0); }, 0x01, 2, 0, 0x01},
                    PageCase{"IOCPage3", [] { IOCPage3 p(0); }, 0x01, 3, 0, 0x01},
                    PageCase{"IOCPage4", [] { IOCPage4 p(0); }, 0x01, 4, 0, 0x01},
                    PageCase{"IOUnitPage0", [] { IOUnitPage0 p(0); }, 0x00, 0, 0, 0x01},
                    PageCase{"IOUnitPage2", [] { IOUnitPage2 p(0); }, 0x00, 2, 0, 0x06},
                    PageCase{"SCSIPortPage1", [] { SCSIPortPage1 p(0, 0x101); }, 0x03, 1, 0x01, 0x01},
                    PageCase{"SCSIPortPage2", [] { SCSIPortPage2 p(0, 1); }, 0x03, 2, 0x01, 0x01},
                    PageCase{"RaidVolumePage0Bus0", [] { RaidVolumePage0 p(0, 0, 3); }, 0x08, 0, 0x003, 0x01},
                    PageCase{"RaidVolumePage0Bus1", [] { RaidVolumePage0 p(0, 1, 2); }, 0x08, 0, 0x102, 0x01},
                    PageCase{"RaidPhysicalDiskPage0", [] { RaidPhysicalDiskPage0 p(0, 9); }, 0x0A, 0, 9, 0x01}),
    [](const testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

TEST_F(ConfigPageTest, FailedHeaderSkipsTheReadAndLeavesDefaults) {
    // The call itself returns 0 and the failure sits in the status of the reply, so the decision
    // to skip the read has to rest on that status.
    machine->handler = [](unsigned, uint8_t* buffer, uint32_t) {
        answerStatus(buffer, 0x0022, 0x5);
        return 0u;
    };
    RaidVolumePage0 volume(0, 0, 3);
    EXPECT_EQ(machine->requests.size(), 1u);
    EXPECT_FALSE(volume.isOK());
    EXPECT_EQ(volume.getRet().GetReturnCode(), -5);
    // Without a page the accessors fall back to fixed values that are not uniformly zero: the type
    // is 255, and enabled and priority resync are true. Callers need isOK() to tell these from
    // data.
    EXPECT_EQ(volume.getVolumeType(), 255);
    EXPECT_TRUE(volume.isEnabled());
    EXPECT_TRUE(volume.isPriorityResync());
    EXPECT_FALSE(volume.isQuiesced());
    EXPECT_EQ(volume.getMaxLBA(), 0u);
    EXPECT_EQ(volume.getPhysDiskNum(0), 0);

    IOUnitPage0 unit(0);
    EXPECT_STREQ(unit.getUniqueValue(), "UniqueValue");
    IOCPage2 ioc(0);
    EXPECT_EQ(ioc.getVolume(0), nullptr);
    EXPECT_EQ(ioc.getCapabilities(), 0u);
}

TEST_F(ConfigPageTest, IOCPage2ListsVolumesWithinTheCountAndThePage) {
    // NumActiveVolumes 3, but the page carries only two entries (5 words).
    serve(pageOf(0x01, 2, 7, {0x78, 0x56, 0x34, 0x12, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2}));
    IOCPage2 page(0);
    ASSERT_TRUE(page.isOK());
    EXPECT_EQ(page.getCapabilities(), 0x12345678u);
    EXPECT_EQ(page.getNumActiveVolumes(), 3);
    EXPECT_EQ(page.getMaxVolumes(), 4);
    EXPECT_EQ(page.getNumActivePhysDisks(), 5);
    EXPECT_EQ(page.getMaxPhysDisks(), 6);
    // Seven words are 28 bytes and the 8-byte entries start at 12, so entry 1 begins at byte 20
    // with its ID and has its type at byte 24. Index 2 is below the count of 3 but would start at
    // 28, past the end.
    ASSERT_NE(page.getVolume(1), nullptr);
    EXPECT_EQ(page.getVolumeID(1), 8);
    EXPECT_EQ(page.getVolumeType(1), 2);
    EXPECT_EQ(page.getVolume(2), nullptr);  // counted, but not carried
    EXPECT_EQ(page.getVolume(3), nullptr);
}

// Each counted list answers its count cut to the whole entries within the page: every page
// here counts 9 entries but carries fewer.
TEST_F(ConfigPageTest, CountedListsStopAtThePagesEnd) {
    serve(pageOf(0x01, 2, 7, {0, 0, 0, 0, 9}));  // volumes of 8 bytes from 12: 2 fit in 28 bytes
    EXPECT_EQ(IOCPage2(0).listedVolumes(), 2);
    serve(pageOf(0x01, 3, 5, {9}));  // disks of 4 bytes from 8: 3 fit in 20 bytes
    EXPECT_EQ(IOCPage3(0).listedPhysDisks(), 3);
    serve(pageOf(0x01, 4, 3, {9, 9}));  // SEPs of 4 bytes from 8: 1 fits in 12 bytes
    EXPECT_EQ(IOCPage4(0).listedSEPs(), 1);
    Bytes volume(36, 0);
    volume[32] = 9;                      // NumPhysDisks at page byte 36
    serve(pageOf(0x08, 0, 11, volume));  // members of 4 bytes from 40: 1 fits in 44 bytes
    EXPECT_EQ(RaidVolumePage0(0, 0, 0).listedMembers(), 1);
    serve(pageOf(0x08, 0, 10, volume));  // a page that ends where its members begin
    EXPECT_EQ(RaidVolumePage0(0, 0, 0).listedMembers(), 0);
    serve(pageOf(0x01, 3, 7, {2}));  // a count below what the page holds stays
    EXPECT_EQ(IOCPage3(0).listedPhysDisks(), 2);
}

TEST_F(ConfigPageTest, IOCPage3EntriesStopAtTheCountAndThePage) {
    Bytes body = {5, 0, 0, 0};
    for (uint8_t i = 0; i < 5; ++i)
        body.insert(body.end(), {static_cast<uint8_t>(i + 1), 0, 0, static_cast<uint8_t>(10 + i)});
    serve(pageOf(0x01, 3, 7, body));
    // The five entries end exactly at byte 28. Each holds the ID in its first byte and the disk
    // number in its fourth, so index 4 gives ID 5 and number 14.
    IOCPage3 page(0);
    EXPECT_EQ(page.getNumPhysDisks(), 5);
    EXPECT_EQ(page.getPhysDiskNum(4), 14);
    EXPECT_EQ(page.getPhysDiskID(4), 5);
    EXPECT_EQ(page.getPhysDiskNum(5), 0);

    // A count of 200 on a three-word page: nothing past the page is read.
    serve(pageOf(0x01, 3, 3, {200, 0, 0, 0, 7, 0, 0, 1}));
    IOCPage3 lying(0);
    // The count is reported as it stands; the limit applies when an entry is looked up. Twelve
    // bytes hold one entry, so index 1 gives null although the count would allow it.
    EXPECT_EQ(lying.getNumPhysDisks(), 200);
    EXPECT_EQ(lying.getPhysDiskID(0), 7);
    EXPECT_EQ(lying.getPhysDisk(1), nullptr);
    EXPECT_EQ(lying.getPhysDiskNum(199), 0);
}

TEST_F(ConfigPageTest, PageLengthIsClampedToTheBuffer) {
    // The header claims 255 words; only the data-in area of the buffer is kept.
    serve(pageOf(0x08, 0, 8, {0, 0, 0, 1}), 255);
    // 255 words would be 1020 bytes, while the page requests state a data length of 512. An
    // overstated length is cut and not treated as an error. Member 200 would start at 40 + 4 * 200
    // = 840, beyond the kept area.
    RaidVolumePage0 volume(0, 0, 0);
    ASSERT_TRUE(volume.isOK());
    EXPECT_EQ(volume.getVolumeType(), 1);
    EXPECT_EQ(volume.getPhysDiskNum(200), 0);
}

struct SepCase {
    const char* name;
    uint8_t active;
    uint8_t max;
    int32_t answer;
    bool writes;
};

class AddSEP : public ConfigPageTest, public testing::WithParamInterface<SepCase> {};

TEST_P(AddSEP, AddsOnlyWhenThereIsRoom) {
    const SepCase& c = GetParam();
    Bytes body = {c.active, c.max, 0, 0};
    // IDs from 20 up keep 15, the ID being added, out of the list; a match would return 0 without
    // a write and bypass the check for room.
    for (uint8_t i = 0; i < c.active; ++i) body.insert(body.end(), {static_cast<uint8_t>(20 + i), 0, 0, 0});
    serve(pageOf(0x01, 4, 2 + c.active, body));
    IOCPage4 page(0);
    const Ret ret = page.addSEP(0, 15);
    EXPECT_EQ(ret.GetReturnCode(), c.answer);
    ASSERT_EQ(server->written.size(), c.writes ? 1u : 0u);
    if (!c.writes)
        return;
    const Bytes& w = server->written[0];
    // After the constructor's two requests: header, read, write, read again.
    ASSERT_EQ(machine->requests.size(), 6u);
    const uint8_t actions[] = {0x00, 0x01, 0x02, 0x01};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(frame(2 + i)[0], actions[i]) << i;
    // The constructor's two requests and addSEP's own header and read come first, at indexes 0 to
    // 3.
    const size_t writeRequest = 4;
    EXPECT_EQ(frame(writeRequest)[0], 0x02);
    EXPECT_EQ(get32At(frame(writeRequest) + 8), 0xFFFFu);
    // The written page is one entry longer than the one read: two words for header and counts,
    // plus active + 1.
    EXPECT_EQ(frame(writeRequest)[21], c.active + 3);
    EXPECT_EQ(get16At(machine->requests[writeRequest].sent.data() + 28), 1u);
    EXPECT_EQ(w[4], c.active + 1);
    // A maximum of 0 is written as 1 and a nonzero one is kept. With 1 active and a maximum of 4,
    // the counts become 2 and 4 and the new ID goes to byte 12.
    EXPECT_EQ(w[5], c.max == 0 ? 1 : c.max);
    EXPECT_EQ(w[8 + 4 * c.active], 15);
    // The page is read again, so the accessors show the new list.
    EXPECT_EQ(page.getActiveSEP(), c.active + 1);
    EXPECT_EQ(page.getSEPTargetID(c.active), 15);
}

// Two limits lead to -2: a nonzero maximum already reached, as with 2 of 2, and six entries in the
// working copy, which applies even when the maximum is 0.
INSTANTIATE_TEST_SUITE_P(Lists, AddSEP,
                         testing::Values(SepCase{"Full", 2, 2, -2, false}, SepCase{"FirstOfUnlimited", 1, 0, 0, true},
                                         SepCase{"Room", 1, 4, 0, true}, SepCase{"WorkingCopyFull", 6, 0, -2, false}),
                         [](const testing::TestParamInfo<SepCase>& param) { return std::string(param.param.name); });

TEST_F(ConfigPageTest, AddSEPKeepsAnExistingEntry) {
    serve(pageOf(0x01, 4, 3, {1, 2, 0, 0, 15, 0, 0, 0}));
    IOCPage4 page(0);
    EXPECT_EQ(page.addSEP(0, 15), Ret(0));
    EXPECT_TRUE(server->written.empty());
    EXPECT_EQ(page.getSEPTargetID(1), 0);  // beyond ActiveSEP

    // Six entries fill the working copy, but one already listed is still found.
    Bytes six = {6, 0, 0, 0};
    for (uint8_t i = 0; i < 6; ++i) six.insert(six.end(), {static_cast<uint8_t>(10 + i), 0, 0, 0});
    serve(pageOf(0x01, 4, 8, six));
    // The search for an existing entry decides before the room check: 15 is the last of the IDs 10
    // to 15 and is found, while 16 is new and gets -2.
    IOCPage4 full(0);
    EXPECT_EQ(full.addSEP(0, 15), Ret(0));
    EXPECT_EQ(full.addSEP(0, 16), Ret(-2));
    EXPECT_TRUE(server->written.empty());
}

TEST_F(ConfigPageTest, AddSEPTraceLines) {
    serve(pageOf(0x01, 4, 2, {0, 0, 0, 0}));
    IOCPage4 page(0);
    debugMask = TraceBit::kResult | TraceBit::kReply;
    kelpra::test::captureStdout();
    kelpra::test::captureStderr();
    page.addSEP(0, 15);
    const std::string out = kelpra::test::capturedStderr();
    kelpra::test::capturedStdout();
    std::string results;
    for (size_t at = out.find("Result of "); at != std::string::npos; at = out.find("Result of ", at + 1))
        results += out.substr(at, out.find('\n', at) + 1 - at);
    EXPECT_EQ(results,
              "Result of header retrieval = 0\nResult of page retrieval = 0\n"
              "Result of page write = 0\nResult of page retrieval = 0\n");
    // Both reads show the list they read.
    EXPECT_NE(out.find("ActiveSEP = 0\nMaxSEP = 0\n"), std::string::npos);
    EXPECT_NE(out.find("ActiveSEP = 1\nMaxSEP = 1\n"), std::string::npos);
}

TEST_F(ConfigPageTest, UniqueValueShowsTheHighWordFirst) {
    // The low word 0x89ABCDEF is stored first and the high word 0x01234567 second, each
    // little-endian. The text puts the high word in front, in lower case and with its leading zero
    // kept.
    serve(pageOf(0x00, 0, 3, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    IOUnitPage0 page(0);
    EXPECT_STREQ(page.getUniqueValue(), "0123456789abcdef");
}

struct PauseCase {
    bool on;
    uint32_t before;
    uint32_t after;
};

class PauseOnError : public ConfigPageTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseOnError, ChangesOnlyItsBitInTheNonVolatilePage) {
    const PauseCase& c = GetParam();
    // Parentheses give four zero bytes; braces would give a single byte of value 4.
    Bytes body(4);
    put32At(body.data(), c.before);
    serve(pageOf(0x00, 2, 7, body));
    IOUnitPage2 page(0);
    // The flag is the bit of value 2, and the rest of the word must survive: setting it in 4 gives
    // 6, clearing it in 6 gives 4. A word that already has the wanted value is still written once.
    EXPECT_EQ(page.getPauseOnError(), (c.before & 2) ? 1 : 0);
    EXPECT_EQ(page.setPauseOnError(c.on).GetReturnCode(), 0);
    ASSERT_EQ(server->written.size(), 1u);
    EXPECT_EQ(get32At(server->written[0].data() + 4), c.after);
    // After the constructor's two requests: header, read, write, read again.
    ASSERT_EQ(machine->requests.size(), 6u);
    // This page is read with 0x06 and written with 0x04, where the SEP page uses 0x01 and 0x02.
    const uint8_t actions[] = {0x00, 0x06, 0x04, 0x06};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(frame(2 + i)[0], actions[i]) << i;
    const size_t writeRequest = 4;
    EXPECT_EQ(frame(writeRequest)[21], 7);
    EXPECT_EQ(page.getPauseOnError(), c.on ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, PauseOnError,
                         testing::Values(PauseCase{true, 0x4, 0x6}, PauseCase{false, 0x6, 0x4},
                                         PauseCase{true, 0x6, 0x6}, PauseCase{false, 0x0, 0x0}));

TEST_F(ConfigPageTest, SCSIPortPages) {
    serve(pageOf(0x03, 1, 3, {0x07, 0x00, 0x80, 0x00}));
    EXPECT_EQ(SCSIPortPage1(0, 0).getPortSCSIID(), 7);

    Bytes body = {0, 0, 0, 0, 0x2D, 0, 0, 0};
    for (uint8_t t = 0; t < 16; ++t)
        body.insert(body.end(), {t, static_cast<uint8_t>(0x0A + t), static_cast<uint8_t>(t), 0x01});
    serve(pageOf(0x03, 2, 19, body));
    SCSIPortPage2 page(0, 0);
    // 0x2D gives host ID 0x0D, so the bit 0x20 is not part of the ID.
    EXPECT_EQ(page.getHostID(), 0x0D);
    EXPECT_EQ(page.getDeviceSettings(3).syncFactor, 0x0D);
    // The page has 16 device entries, and index 20 answers the last of them: timeout 15, and flags
    // 0x010F from the bytes 0x0F and 0x01.
    EXPECT_EQ(page.getDeviceSettings(20).timeout, 15);
    EXPECT_EQ(page.getDeviceSettings(20).deviceFlags, 0x010F);
}

TEST_F(ConfigPageTest, RaidVolumePage0Fields) {
    // Indexes are written as page offset minus 4, so the offsets can be read off directly. Twelve
    // words are 48 bytes, of which 44 remain after the header.
    Bytes body(44, 0);
    body[7 - 4] = 1;      // VolumeType
    body[8 - 4] = 0x05;   // enabled, resync in progress
    body[9 - 4] = 2;      // state
    body[12 - 4] = 0x01;  // write caching, no priority resync
    body[14 - 4] = 3;     // hot spare pool
    put32At(&body[16 - 4], 0x00ABCDEF);
    put32At(&body[24 - 4], 128);
    body[36 - 4] = 2;  // members
    // Members start at page byte 40 and take 4 bytes, with the map at offset 2 and the disk number
    // at offset 3; the second member's therefore lie at 46 and 47. Index 2 is past the count and
    // gives 0.
    body[42 - 4] = 1;
    body[43 - 4] = 4;
    body[46 - 4] = 2;
    body[47 - 4] = 5;
    serve(pageOf(0x08, 0, 12, body));
    RaidVolumePage0 volume(0, 0, 0);
    EXPECT_EQ(volume.getVolumeType(), 1);
    EXPECT_TRUE(volume.isEnabled());
    EXPECT_FALSE(volume.isQuiesced());
    EXPECT_TRUE(volume.isResyncInProgress());
    EXPECT_EQ(volume.getVolumeState(), 2);
    EXPECT_TRUE(volume.isWriteCachingEnabled());
    EXPECT_FALSE(volume.isPriorityResync());
    EXPECT_EQ(volume.getHotSparePool(), 3);
    EXPECT_EQ(volume.getMaxLBA(), 0x00ABCDEFu);
    EXPECT_EQ(volume.getStripeSize(), 128u);
    EXPECT_EQ(volume.getNumPhysDisks(), 2);
    EXPECT_EQ(volume.getPhysDiskNum(0), 4);
    EXPECT_EQ(volume.getPhysDiskMap(0), 1);
    EXPECT_EQ(volume.getPhysDiskNum(1), 5);
    EXPECT_EQ(volume.getPhysDiskNum(2), 0);
}

TEST_F(ConfigPageTest, RaidPhysicalDiskPage0Fields) {
    Bytes body(116, 0);
    body[0] = 3;  // target
    body[1] = 0;
    body[3] = 6;  // number
    body[4] = 8;  // SEP
    // Both flags share this byte: 0x03 makes the disk out of sync and quiesced at once.
    body[100 - 4] = 0x03;
    body[101 - 4] = 2;
    put32At(&body[104 - 4], 0x01000000);
    body[116 - 4] = 0x34;
    body[117 - 4] = 0x12;
    serve(pageOf(0x0A, 0, 30, body));
    RaidPhysicalDiskPage0 disk(0, 6);
    EXPECT_EQ(disk.getPhysDiskID(), 3);
    EXPECT_EQ(disk.getPhysDiskNum(), 6);
    EXPECT_EQ(disk.getSepID(), 8);
    EXPECT_TRUE(disk.isOutOfSync());
    EXPECT_TRUE(disk.isQuiesced());
    EXPECT_EQ(disk.getState(), 2);
    EXPECT_EQ(disk.getMaxLBA(), 0x01000000u);
    EXPECT_EQ(disk.getSmartCount(), 0x1234);
}

TEST_F(ConfigPageTest, PageTraceLines) {
    serve(pageOf(0x01, 3, 2, {0}));
    debugMask = TraceBit::kResult | TraceBit::kConstruct | TraceBit::kDestruct;
    kelpra::test::captureStdout();
    kelpra::test::captureStderr();
    { IOCPage3 page(2); }
    EXPECT_EQ(kelpra::test::capturedStderr(),
              "Constructing Win32Command\nConstructing Win32MPICommand command\n"
              "Constructing IOCPage3 command, adapterID=2\n"
              "Result of header retrieval = 0\nResult of page retrieval = 0\n"
              "Destructing IOCPage3 command\nDestructing Win32MPICommand command\nDestructing Win32Command\n");
    EXPECT_EQ(kelpra::test::capturedStdout(), "Return Code = 0\nReturn Code = 0\n");

    debugMask = TraceBit::kReply;
    kelpra::test::captureStderr();
    { IOCPage3 page(0); }
    const std::string reply = kelpra::test::capturedStderr();
    EXPECT_EQ(reply.find("PageVersion = 1, PageLength = 2\nPageNumber = 3, PageType = 1\nMessageContext = 0xecaf\n"
                         "Header output buffer (reply)\n"),
              0u);
    EXPECT_NE(reply.find("NumPhysDisks = 0\n"), std::string::npos);
}

// An operation reads a controller's IOC page 3 once and reuses it; a request that changes the
// configuration drops the copy, so that what comes after it reads the page as it is now.
TEST_F(ConfigPageTest, IOCPage3IsKeptForTheOperationUntilTheConfigurationChanges) {
    serve(pageOf(0x01, 3, 2, {0}));
    OperationScope operation;
    ASSERT_EQ(operation.lockError(), 0u);
    { IOCPage3 first(0); }
    { IOCPage3 again(0); }
    EXPECT_EQ(machine->requests.size(), 2u) << "header and page, once";
    RaidAction(0).setPhysicalDiskOffline(1);
    ASSERT_EQ(machine->requests.size(), 3u);
    { IOCPage3 afterTheChange(0); }
    EXPECT_EQ(machine->requests.size(), 5u) << "read again after the RAID action";
    { IOCPage3 keptAgain(0); }
    EXPECT_EQ(machine->requests.size(), 5u);
}

// --- IOC Facts ---

class IOCFactsTest : public ConfigPageTest {};

TEST_F(IOCFactsTest, RequestAndReply) {
    machine->handler = [](unsigned, uint8_t* buffer, uint32_t) {
        answerStatus(buffer, 0);
        uint8_t* reply = buffer + wire::kReply;
        reply[6] = 9;
        put16At(reply + 12, 0x0001);
        reply[38] = 1;
        reply[46] = 16;
        reply[47] = 1;
        reply[56] = 0;  // Dev
        reply[57] = 3;  // Unit
        reply[58] = 1;  // Minor
        reply[59] = 1;  // Major
        return 0u;
    };
    IOCFacts facts(0);
    const uint8_t* b = machine->requests.at(0).sent.data();
    EXPECT_EQ(get16At(b + 30), 3u);
    EXPECT_EQ(b[wire::kFrame + 3], 0x03);
    EXPECT_EQ(get32At(b + wire::kFrame + 8), 0xFACEu);
    ASSERT_TRUE(facts.isOK());
    EXPECT_EQ(facts.getIOCNumber(), 9);
    EXPECT_TRUE(facts.isRaidConfigValid());
    EXPECT_EQ(facts.getNumberOfPorts(), 1);
    EXPECT_EQ(facts.getMaxDevices(), 16);
    EXPECT_EQ(facts.getMaxBuses(), 1);
    // Four bytes in decimal with three dots need at most 15 characters, so 16 leaves room for the
    // terminator. The version bytes are stored lowest part first and printed in reverse: 0, 3, 1,
    // 1 becomes 1.1.3.0.
    char text[16];
    facts.getFWVersion(text);
    EXPECT_STREQ(text, "1.1.3.0");
}

TEST_F(IOCFactsTest, RaidConfigInvalidBitAndFailure) {
    machine->handler = [](unsigned, uint8_t* buffer, uint32_t) {
        answerStatus(buffer, 0);
        put16At(buffer + wire::kReply + 12, 0x0002);
        return 0u;
    };
    // The bit of value 2 in the word at reply offset 12 marks the configuration invalid; the value
    // 1 in the test above leaves it valid.
    EXPECT_FALSE(IOCFacts(0).isRaidConfigValid());

    machine->handler = [](unsigned, uint8_t* buffer, uint32_t) {
        answerStatus(buffer, 0x0004);
        put16At(buffer + wire::kReply + 12, 0x0002);
        buffer[wire::kReply + 46] = 16;
        return 0u;
    };
    // The reply holds the invalid bit and 16 devices, but with a failed status neither is taken
    // over: the accessors keep true and 0.
    IOCFacts failed(0);
    EXPECT_EQ(failed.getRet().GetReturnCode(), -5);
    EXPECT_TRUE(failed.isRaidConfigValid());
    EXPECT_EQ(failed.getMaxDevices(), 0);
}

TEST_F(IOCFactsTest, ReplyLinesArePaddedTo28Columns) {
    machine->handler = [](unsigned, uint8_t* buffer, uint32_t) {
        answerStatus(buffer, 0);
        put16At(buffer + wire::kReply, 0x0102);
        put32At(buffer + wire::kReply + 8, 0xFACE);
        put32At(buffer + wire::kReply + 48, 4096);
        return 0u;
    };
    debugMask = TraceBit::kReply;
    kelpra::test::captureStderr();
    IOCFacts facts(0);
    const std::string out = kelpra::test::capturedStderr();
    EXPECT_EQ(out.find("MsgVersion:                 0x102\nMsgLength:                  0\n"), 0u);
    EXPECT_NE(out.find("MsgContext:                 0xface\n"), std::string::npos);
    EXPECT_NE(out.find("CurrentSenseBufferHighAddr: 0\n"), std::string::npos);
    EXPECT_NE(out.find("FWImageSize:                4096\nReserved4:                  0\n 0: "), std::string::npos);
}

}  // namespace
