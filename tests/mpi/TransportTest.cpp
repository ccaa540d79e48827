#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "lib/Trace.h"
#include "mpi/PortTable.h"
#include "mpi/Win32MPICommand.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/MpiFixtures.h"
#include "tests/support/CapturedOutput.h"

namespace {

using namespace kelpra::test;

// The smallest MPI command: a frame of `words` words, nothing written into it.
class Probe : public Win32MPICommand {
public:
    // The base constructor runs before words is set, so the base can learn this length only from
    // later calls to getRequestLength.
    explicit Probe(int adapter, uint16_t requestWords = 3) : Win32MPICommand(adapter), words(requestWords) {}
    uint16_t getRequestLength() const override { return words; }

private:
    uint16_t words;
};

class TransportTest : public testing::Test {
protected:
    // The trace mask and the port table outlive a test, so a mapping or mask left here would
    // change the tests that run after it.
    void TearDown() override {
        debugMask = 0;
        clearPortTable();
    }
    // Must stay declared before scope, which is initialised from it.
    std::shared_ptr<FixtureMachine> machine = std::make_shared<FixtureMachine>();
    MachineScope scope{machine};
};

TEST_F(TransportTest, PortTableChoosesTheDevice) {
    setPortNumber(1, 3);
    setPortNumber(32, 4);  // outside the table: ignored
    EXPECT_EQ(getPortNumber(1), 3u);
    EXPECT_EQ(getPortNumber(32), 0u);
    EXPECT_EQ(getPortNumber(-1), 0u);

    Probe(1).execute();
    // Adapter 40 has no table entry, so its request goes to port 0 rather than being refused.
    Probe(40).execute();
    ASSERT_EQ(machine->requests.size(), 2u);
    EXPECT_EQ(machine->requests[0].port, 3u);
    EXPECT_EQ(machine->requests[1].port, 0u);
    EXPECT_EQ(machine->requests[0].sent.size(), 1024u);

    clearPortTable();
    EXPECT_EQ(getPortNumber(1), 0u);
}

TEST_F(TransportTest, UnopenablePortFailsWithoutAnyControl) {
    // Adapter 0 is unmapped and so uses port 0, whose open fails with error 2. The return code
    // becomes -4 and the error itself is kept as the IOCTL code.
    machine->failPort(0, 2);
    Probe probe(0);
    probe.buildHeader(0);
    const Ret ret = probe.execute();
    EXPECT_EQ(ret.GetReturnCode(), -4);
    EXPECT_EQ(ret.GetIOCTLReturnCode(), 2);
    EXPECT_FALSE(probe.isOK());
    EXPECT_TRUE(machine->requests.empty());
}

struct ReplyCase {
    const char* name;
    uint32_t ioctlError;
    uint16_t status;
    uint32_t logInfo;
    int32_t returnCode;
};

// TransportTest is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ReplyMapping : public TransportTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyMapping, MapsIOCStatusAndDriverErrors) {
    const ReplyCase c = GetParam();
    machine->handler = [&](unsigned, uint8_t* buffer, uint32_t) {
        // The reply is filled in even when an error is returned, so the error cases also show that
        // status and log info survive in the Ret.
        answerStatus(buffer, c.status, c.logInfo);
        return c.ioctlError;
    };
    Probe probe(0);
    probe.buildHeader(0);
    const Ret ret = probe.execute();
    EXPECT_EQ(ret.GetReturnCode(), c.returnCode);
    EXPECT_EQ(ret.GetIOCTLReturnCode(), static_cast<int32_t>(c.ioctlError));
    EXPECT_EQ(ret.getIOCStatus(), c.status);
    EXPECT_EQ(ret.getIOCLogInfo(), c.logInfo);
    EXPECT_EQ(probe.getRet(), ret);
    EXPECT_EQ(probe.isOK(), c.returnCode == 0);
}

// Statuses 0x0044 and 0x0045 count as success, but 0x8045 gives -5 because the 0x8000 bit is set.
// A driver error outranks the status: 31 together with 0x0022 gives -4, not -5.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyMapping,
    testing::Values(ReplyCase{"Success", 0, 0x0000, 0, 0}, ReplyCase{"Overrun", 0, 0x0044, 0, 0},
                    ReplyCase{"Underrun", 0, 0x0045, 0, 0}, ReplyCase{"Busy", 0, 0x0022, 0x31170000, -5},
                    ReplyCase{"LogInfoFlag", 0, 0x8000, 0x1234, -5}, ReplyCase{"FlaggedUnderrun", 0, 0x8045, 1, -5},
                    ReplyCase{"DriverWins", 31, 0x0022, 0, -4}, ReplyCase{"DriverFailedCleanReply", 1117, 0, 0, -4}),
    [](const testing::TestParamInfo<ReplyCase>& param) { return std::string(param.param.name); });

struct HeaderCase {
    int direction;
    uint32_t dataIn;
    uint32_t dataOut;
    uint16_t flags;
    uint32_t dataLength;
};

class HeaderDirections : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderDirections, WritesFlagsAndDataLength) {
    const HeaderCase c = GetParam();
    Probe probe(0, 7);
    probe.setDataInLength(c.dataIn);
    probe.setDataOutLength(c.dataOut);
    // Filling the buffer with 0xAB first means that a zero found later was written by buildHeader
    // and not left from construction.
    std::memset(probe.getInputBuffer(), 0xAB, probe.getBufferSize());
    probe.buildHeader(c.direction);
    const uint8_t* b = probe.getInputBuffer();
    // The first 28 bytes are laid out as the Windows SRB_IO_CONTROL. Its last field counts what
    // follows them: 1024 - 28 = 996.
    EXPECT_EQ(get32At(b + 0), 28u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 4), 8), "4.00    ");
    EXPECT_EQ(get32At(b + 12), 10u);
    EXPECT_EQ(get32At(b + 16), 0x806D7069u);
    EXPECT_EQ(get32At(b + 20), 0u);
    EXPECT_EQ(get32At(b + 24), 996u);
    EXPECT_EQ(get16At(b + 28), c.flags);
    EXPECT_EQ(get16At(b + 30), 7u);
    EXPECT_EQ(get32At(b + 32), c.dataLength);
    // Everything after the pass-through block is cleared.
    for (uint32_t i = 36; i < probe.getBufferSize(); ++i) ASSERT_EQ(b[i], 0) << i;
}

// Unequal lengths reveal which one is used: directions 1 to 3 report the outgoing length, 4 and 5
// the incoming one. Direction 5 also shows that a value past the others gets zero flags.
INSTANTIATE_TEST_SUITE_P(Directions, HeaderDirections,
                         testing::Values(HeaderCase{0, 512, 512, 0x0000, 512}, HeaderCase{1, 512, 120, 0x0001, 120},
                                         HeaderCase{2, 200, 300, 0x8000, 300}, HeaderCase{3, 200, 300, 0x4001, 300},
                                         HeaderCase{4, 200, 300, 0x4000, 200}, HeaderCase{5, 512, 120, 0x0000, 512}));

TEST(TransportLayout, AreasFollowTheRequestLength) {
    Probe raid(0, 5);
    Probe page(0, 7);
    // The request starts at byte 36 and each word takes four bytes, so 5 words end at 36 + 20 = 56
    // and 7 words at 36 + 28 = 64.
    EXPECT_EQ(raid.getDataOut() - raid.getInputBuffer(), 56);
    EXPECT_EQ(page.getDataOut() - page.getInputBuffer(), 64);
    EXPECT_EQ(page.getRequest() - page.getInputBuffer(), 36);
    EXPECT_EQ(page.getReply() - page.getInputBuffer(), 28);
    // Byte 92 lies inside the 512 bytes that begin at 64, so incoming data overlays outgoing data
    // and the two cannot be held at once.
    EXPECT_EQ(page.getDataIn() - page.getInputBuffer(), 92);
    EXPECT_EQ(page.getOutputBuffer(), page.getInputBuffer());
    EXPECT_EQ(page.getDataInLength(), 512u);
    EXPECT_EQ(page.getDataOutLength(), 512u);
    EXPECT_EQ(page.getRet(), Ret());
}

TEST_F(TransportTest, ResultLineGoesToStandardOutput) {
    debugMask = TraceBit::kResult;
    kelpra::test::captureStdout();
    kelpra::test::captureStderr();
    Probe(0).execute();
    EXPECT_EQ(kelpra::test::capturedStdout(), "Return Code = 0\n");
    EXPECT_EQ(kelpra::test::capturedStderr(), "");
}

TEST_F(TransportTest, ConstructionLinesNestInOrder) {
    debugMask = TraceBit::kConstruct | TraceBit::kDestruct;
    kelpra::test::captureStderr();
    { Probe probe(0); }
    EXPECT_EQ(kelpra::test::capturedStderr(),
              "Constructing Win32Command\nConstructing Win32MPICommand command\n"
              "Destructing Win32MPICommand command\nDestructing Win32Command\n");
}

}  // namespace
