// Every transport call of the lab's configuration read failing in turn, once and for good:
// each failure point ends in one of three sound outcomes, never in a document that differs
// from the unfailed one.
//   - the unfailed document (a retry absorbed the failure);
//   - an error (-4, the Windows error in the result) with the cached tree and the port table
//     as the previous read left them;
//   - the whole controller left out (its first request failed); the count still lists it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "model/System.h"
#include "model/XMLBufferWriter.h"
#include "ops/IRLib.h"
#include "tests/support/FailingMachine.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/RequestKinds.h"

namespace {

using kelpra::test::FailingMachine;

struct Read {
    Ret ret;
    std::string document;
};

Read readConfig(IRLib& lib) {
    // The empty text the Java side hands in; a failed read leaves it as it was.
    char* buffer = static_cast<char*>(std::malloc(1));
    buffer[0] = '\0';
    Read read{lib.getControllerConfig(Addr(), &buffer), buffer};
    std::free(buffer);
    return read;
}

std::string cachedDocument(IRLib& lib) {
    char* buffer = static_cast<char*>(std::malloc(1));
    {
        XMLBufferWriter writer(&buffer);
        writer.writeElement(lib.getSystem());
    }
    std::string text(buffer);
    std::free(buffer);
    return text;
}

// The document without controller element number `index` (0 first).
std::string withoutController(const std::string& document, int index) {
    size_t start = 0;
    for (int i = 0; i <= index; ++i) {
        start = document.find("<Controller ", i == 0 ? 0 : start + 1);
        if (start == std::string::npos)
            return "";
    }
    const std::string end = "</Controller>\n";
    const size_t stop = document.find(end, start);
    return stop == std::string::npos ? "" : document.substr(0, start) + document.substr(stop + end.size());
}

std::shared_ptr<kelpra::emu::EmulatedMachine> frozenLab() {
    auto lab = kelpra::emu::EmulatedMachine::lab();
    lab->useManualClock();
    lab->setRequestLogLimit(0);
    return lab;
}

enum class Outcome { Unfailed, Error, LeftOut, Wrong };

const char* name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Unfailed:
            return "unfailed document";
        case Outcome::Error:
            return "error, cached tree kept";
        case Outcome::LeftOut:
            return "controller left out";
        default:
            return "wrong";
    }
}

class TransportFailure : public testing::TestWithParam<FailingMachine::Mode> {
protected:
    void SetUp() override { kelpra::test::resetProcessTables(); }
    void TearDown() override { kelpra::test::resetProcessTables(); }
};

// The unfailed read's document, and how many transport calls it makes.
int unfailedRead(std::string& document) {
    auto counter = std::make_shared<FailingMachine>(frozenLab());
    kelpra::test::MachineScope scope(counter);
    IRLib lib;
    const Read read = readConfig(lib);
    EXPECT_EQ(read.ret.GetReturnCode(), 0);
    document = read.document;
    return counter->callCount();
}

TEST_P(TransportFailure, EveryCallOfTheLabReadEndsSoundly) {
    std::string unfailed;
    const int points = unfailedRead(unfailed);
    ASSERT_GT(points, 100);

    std::map<Outcome, int> outcomes;
    for (int point = 1; point <= points; ++point) {
        kelpra::test::resetProcessTables();
        IRLib lib;
        {
            kelpra::test::MachineScope scope(frozenLab());
            ASSERT_EQ(readConfig(lib).ret.GetReturnCode(), 0);
        }
        const PortTableImage ports = savePortTable();
        // The failing read meets the lab as a first read does.
        resetDeviceTables();
        eventlog::resetLastContexts();

        auto failing = std::make_shared<FailingMachine>(frozenLab());
        kelpra::test::MachineScope scope(failing);
        failing->failCall(point, GetParam());
        const Read read = readConfig(lib);

        Outcome outcome = Outcome::Wrong;
        if (read.ret.GetReturnCode() == 0 && read.document == unfailed) {
            outcome = Outcome::Unfailed;
        } else if (read.ret.GetReturnCode() == -4) {
            if (read.ret.GetIOCTLReturnCode() == static_cast<int32_t>(FailingMachine::kIoDeviceError) &&
                cachedDocument(lib) == unfailed && savePortTable() == ports)
                outcome = Outcome::Error;
        } else if (read.ret.GetReturnCode() == 0 &&
                   (read.document == withoutController(unfailed, 0) ||
                    read.document == withoutController(unfailed, 1))) {
            int count = 0;
            lib.getControllerCount(count);
            if (count == 2)
                outcome = Outcome::LeftOut;
        }
        ++outcomes[outcome];
        EXPECT_NE(outcome, Outcome::Wrong) << "call " << point << " (" << failing->failedCallName()
                                           << ") answered " << read.ret.GetReturnCode();
    }
    std::string figures;
    for (const auto& [outcome, count] : outcomes) figures += std::string(name(outcome)) + ": " + std::to_string(count) + "; ";
    std::printf("%d failure points: %s\n", points, figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Failing, TransportFailure,
                         testing::Values(FailingMachine::Mode::Once, FailingMachine::Mode::Persistent),
                         [](const testing::TestParamInfo<FailingMachine::Mode>& mode) {
                             return std::string(mode.param == FailingMachine::Mode::Once ? "Once" : "Persistently");
                         });

// The same failure points through the read of each controller on its own: the failing
// controller is left out and named with the request and the error, the other one is read
// whole; a failure never fails the read, nor changes what is read of the other controller.
TEST_P(TransportFailure, EachControllerReadLeavesOutOnlyTheOneThatFailed) {
    std::string unfailed;
    const int points = unfailedRead(unfailed);

    int named = 0;
    for (int point = 1; point <= points; ++point) {
        kelpra::test::resetProcessTables();
        auto failing = std::make_shared<FailingMachine>(frozenLab());
        kelpra::test::MachineScope scope(failing);
        failing->failCall(point, GetParam());
        IRLib lib;
        char* buffer = static_cast<char*>(std::malloc(1));
        buffer[0] = '\0';
        std::vector<ControllerReadFailure> unread{{7, 7, "stale", "stale", 7}};
        const Ret ret = lib.getControllerConfigOfEach(Addr(), &buffer, unread);
        const std::string document = buffer;
        std::free(buffer);

        ASSERT_EQ(ret.GetReturnCode(), 0) << "call " << point << " (" << failing->failedCallName() << ")";
        if (unread.empty()) {
            // Absorbed by a retry, or the controller's first request: it is left out as silent.
            EXPECT_TRUE(document == unfailed || document == withoutController(unfailed, 0) ||
                        document == withoutController(unfailed, 1))
                << "call " << point << " (" << failing->failedCallName() << ")";
            continue;
        }
        ASSERT_EQ(unread.size(), 1u) << "call " << point;
        const ControllerReadFailure& failed = unread.front();
        ++named;
        EXPECT_EQ(document, withoutController(unfailed, failed.controller))
            << "call " << point << " (" << failing->failedCallName() << ")";
        EXPECT_EQ(failed.port, static_cast<uint32_t>(failed.controller + 1)) << "the lab's ports are 1 and 2";
        EXPECT_EQ(failed.error, FailingMachine::kIoDeviceError);
        EXPECT_FALSE(failed.request.empty());
        EXPECT_EQ(cachedDocument(lib), document) << "the tree is the one the document shows";
    }
    EXPECT_GT(named, 0);
}

// A device command that cannot learn its disk's RAID role (IOC page 3 fails in transport)
// sends nothing on a guess: a member would be addressed by its target id.
TEST(DeviceCommand, WithoutItsRoleSendsNothing) {
    kelpra::test::resetProcessTables();
    auto lab = frozenLab();
    lab->setRequestLogLimit(1000);
    kelpra::test::MachineScope scope(lab);
    IRLib lib;
    ASSERT_EQ(readConfig(lib).ret.GetReturnCode(), 0);

    kelpra::emu::Fault fault;
    fault.kind = kelpra::emu::Fault::Kind::DriverError;
    fault.pageType = 0x01;
    fault.pageNumber = 3;
    fault.error = 1117;
    lab->addFault(fault);
    lab->clearRequestLog();
    const Ret ret = lib.setHardDriveWriteCacheEnable(kelpra::test::device(0, 0), false);
    EXPECT_EQ(ret.GetReturnCode(), -4);
    EXPECT_EQ(ret.GetIOCTLReturnCode(), 1117);
    for (const auto& request : lab->requestLog())
        EXPECT_EQ(kelpra::test::requestKind(request.sent).rfind("config 01/3", 0), 0u) << kelpra::test::requestKind(request.sent);
    kelpra::test::resetProcessTables();
}

// An operation that cannot take the host-wide lock in time answers the wait's error and
// sends nothing.
TEST(HostLock, AWaitPastTheLimitAnswersAnError) {
    kelpra::test::resetProcessTables();
    auto failing = std::make_shared<FailingMachine>(frozenLab());
    kelpra::test::MachineScope scope(failing);
    IRLib lib;
    failing->refuseOperationLock(258);
    const Read read = readConfig(lib);
    EXPECT_EQ(read.ret.GetReturnCode(), -4);
    EXPECT_EQ(read.ret.GetIOCTLReturnCode(), 258);
    int count = -1;
    EXPECT_EQ(lib.getControllerCount(count).GetIOCTLReturnCode(), 258);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(failing->callCount(), 0);

    failing->refuseOperationLock(0);
    EXPECT_EQ(readConfig(lib).ret.GetReturnCode(), 0);
    kelpra::test::resetProcessTables();
}

// A registry call that fails with anything but ERROR_FILE_NOT_FOUND is no missing key: the
// read fails and keeps the tree. Here the error is the stand-in's ERROR_NOT_ENOUGH_MEMORY,
// which the read answers as the library's own want of memory: -3, the error alongside.
struct RegistryCase {
    const char* name;
    FailingMachine::RegistryCall call;
    const char* key;
    bool countFails;  // the count reads this key too
};

class RegistryFailure : public testing::TestWithParam<RegistryCase> {
protected:
    void SetUp() override { kelpra::test::resetProcessTables(); }
    void TearDown() override { kelpra::test::resetProcessTables(); }
};

TEST_P(RegistryFailure, AnswersTheErrorAndKeepsTheTree) {
    auto failing = std::make_shared<FailingMachine>(frozenLab());
    kelpra::test::MachineScope scope(failing);
    IRLib lib;
    const Read unfailed = readConfig(lib);
    ASSERT_EQ(unfailed.ret.GetReturnCode(), 0);
    const PortTableImage ports = savePortTable();

    failing->failRegistry(GetParam().call, GetParam().key);
    const Read read = readConfig(lib);
    EXPECT_EQ(read.ret.GetReturnCode(), -3);
    EXPECT_EQ(read.ret.GetIOCTLReturnCode(), 8) << "ERROR_NOT_ENOUGH_MEMORY";
    EXPECT_EQ(read.document, "");
    EXPECT_EQ(cachedDocument(lib), unfailed.document);
    EXPECT_EQ(savePortTable(), ports);

    int count = -1;
    const Ret counted = lib.getControllerCount(count);
    EXPECT_EQ(counted.GetReturnCode(), GetParam().countFails ? -3 : 0);
    EXPECT_EQ(count, GetParam().countFails ? -1 : 2);
}

using Call = FailingMachine::RegistryCall;
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryFailure,
    testing::Values(RegistryCase{"portKeyOpen", Call::Open, "SCSI PORT 2", true},
                    RegistryCase{"driverValueQuery", Call::Query, "SCSI PORT 1", true},
                    RegistryCase{"busKeyOpen", Call::Open, "SCSI PORT 1\\Scsi Bus 0", false},
                    RegistryCase{"targetListEnumeration", Call::Enumerate, "SCSI PORT 2\\Scsi Bus 0", false},
                    RegistryCase{"unitListEnumeration", Call::Enumerate, "Scsi Bus 0\\Target Id 4", false}),
    [](const testing::TestParamInfo<RegistryCase>& p) { return std::string(p.param.name); });

}  // namespace
