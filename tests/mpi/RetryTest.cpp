// A request that only reads is sent again, as it was first handed over, after a transport
// failure; one that changes state is sent once. A failure that outlasts the retries is noted
// for the operation.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/Trace.h"
#include "lib/TransportFailure.h"
#include "mpi/PortTable.h"
#include "mpi/Win32MPICommand.h"
#include "tests/support/FailingMachine.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/CapturedOutput.h"

namespace {

using namespace kelpra::test;

class Probe : public Win32MPICommand {
public:
    Probe(int adapter, Effect what) : Win32MPICommand(adapter) {
        buildHeader(0);
        getRequest()[0] = 0x5A;
        describeRequest("probe", what);
    }
    uint16_t getRequestLength() const override { return 3; }
};

struct RetryCase {
    const char* name;
    Win32Command::Effect effect;
    int failingCall;  // of the port open and the I/O control, counted together
    FailingMachine::Mode mode;
    size_t controlsSent;
    int32_t returnCode;
    bool noted;
};

class Retry : public testing::TestWithParam<RetryCase> {
protected:
    void SetUp() override {
        clearTransportFailure();
        setPortNumber(1, 3);
        // The driver scribbles over the buffer of a request that it fails.
        fixture->handler = [](unsigned, uint8_t* buffer, uint32_t) {
            buffer[40] = 0xEE;
            return 0u;
        };
    }
    void TearDown() override {
        debugMask = 0;
        clearPortTable();
        clearTransportFailure();
    }
    std::shared_ptr<FixtureMachine> fixture = std::make_shared<FixtureMachine>();
    std::shared_ptr<FailingMachine> failing = std::make_shared<FailingMachine>(fixture);
    MachineScope scope{failing};
};

TEST_P(Retry, ReadsAreSentAgainChangesOnce) {
    const RetryCase& c = GetParam();
    failing->failCall(c.failingCall, c.mode);
    debugMask = TraceBit::kRequest;
    kelpra::test::captureStderr();
    Probe probe(1, c.effect);
    const Ret ret = probe.execute();
    const std::string trace = kelpra::test::capturedStderr();

    EXPECT_EQ(ret.GetReturnCode(), c.returnCode);
    EXPECT_EQ(fixture->requests.size(), c.controlsSent);
    for (const FixtureMachine::Request& r : fixture->requests) {
        EXPECT_EQ(r.port, 3u);
        EXPECT_EQ(r.sent, fixture->requests.front().sent) << "every attempt carries the request as first handed over";
        EXPECT_EQ(r.sent[36], 0x5A);
        EXPECT_EQ(r.sent[40], 0);
    }
    const bool retried = c.effect == Win32Command::Effect::kReads;
    EXPECT_EQ(trace.find("probe of controller 1 failed with Windows error 1117: sent again (retry 1 of 2)") !=
                  std::string::npos,
              retried)
        << trace;
    ASSERT_EQ(transportFailed(), c.noted);
    if (c.noted) {
        EXPECT_EQ(firstTransportFailure().controller, 1);
        EXPECT_EQ(firstTransportFailure().port, 3u);
        EXPECT_EQ(firstTransportFailure().request, "probe");
        EXPECT_EQ(firstTransportFailure().object, "controller 1");
        EXPECT_EQ(firstTransportFailure().error, 1117u);
        EXPECT_EQ(ret.GetIOCTLReturnCode(), 1117);
    }
}

using E = Win32Command::Effect;
using M = FailingMachine::Mode;
INSTANTIATE_TEST_SUITE_P(
    Transport, Retry,
    testing::Values(RetryCase{"readOpenFailsOnce", E::kReads, 1, M::Once, 1, 0, false},
                    RetryCase{"readControlFailsOnce", E::kReads, 2, M::Once, 1, 0, false},
                    RetryCase{"readControlFailsForGood", E::kReads, 2, M::Persistent, 0, -4, true},
                    RetryCase{"readOpenFailsForGood", E::kReads, 1, M::Persistent, 0, -4, true},
                    RetryCase{"deviceChangeFailsOnce", E::kChangesDevice, 2, M::Once, 0, -4, false},
                    RetryCase{"configurationChangeOpenFails", E::kChangesConfiguration, 1, M::Once, 0, -4, false}),
    [](const testing::TestParamInfo<RetryCase>& p) { return std::string(p.param.name); });

// A driver may leave its own bytes in the buffer of a request it fails: the retry carries the
// request as it was first handed over.
TEST_F(Retry, RetryCarriesTheRequestAsFirstHandedOver) {
    fixture->handler = [this](unsigned, uint8_t* buffer, uint32_t) {
        if (!fixture->requests.empty())
            return 0u;
        buffer[36] = 0xEE;
        return 1117u;
    };
    Probe probe(1, Win32Command::Effect::kReads);
    EXPECT_EQ(probe.execute().GetReturnCode(), 0);
    ASSERT_EQ(fixture->requests.size(), 2u);
    EXPECT_EQ(fixture->requests[1].sent, fixture->requests[0].sent);
    EXPECT_EQ(fixture->requests[1].sent[36], 0x5A);
    EXPECT_FALSE(transportFailed());
}

// A read goes out three times at most: failed twice, it is answered on its third sending;
// failed three times, it is a transport failure.
TEST_F(Retry, AReadIsSentThreeTimesAtMost) {
    for (const size_t failures : {2u, 3u}) {
        clearTransportFailure();
        fixture->requests.clear();
        fixture->handler = [this, failures](unsigned, uint8_t*, uint32_t) {
            return fixture->requests.size() < failures ? 1117u : 0u;
        };
        Probe probe(1, Win32Command::Effect::kReads);
        EXPECT_EQ(probe.execute().GetReturnCode(), failures == 2 ? 0 : -4) << failures;
        EXPECT_EQ(fixture->requests.size(), 3u) << failures;
        EXPECT_EQ(transportFailed(), failures == 3) << failures;
    }
}

// Only the first failure of an operation is kept.
TEST(TransportFailureNote, KeepsTheFirst) {
    clearTransportFailure();
    noteTransportFailure(0, 1, "IOC page 3 read", "controller 0", 1117);
    noteTransportFailure(1, 2, "INQUIRY", "device 1:0:4", 31);
    EXPECT_TRUE(transportFailed());
    EXPECT_EQ(firstTransportFailure().request, "IOC page 3 read");
    EXPECT_EQ(firstTransportFailure().error, 1117u);
    clearTransportFailure();
    EXPECT_FALSE(transportFailed());
}

}  // namespace
