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

#include "emulator/Emulator.h"
#include "model/System.h"
#include "model/XMLBufferWriter.h"
#include "ops/IRLib.h"
#include "tests/support/FailingMachine.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"

namespace {

using kelpra::test::FailingMachine;

struct Read {
    Ret ret;
    std::string document;
};

Read readConfig(IRLib& lib) {
    char* buffer = static_cast<char*>(std::malloc(1));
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

TEST_P(TransportFailure, EveryCallOfTheLabReadEndsSoundly) {
    // The unfailed read, and how many transport calls it makes.
    auto counter = std::make_shared<FailingMachine>(frozenLab());
    std::string unfailed;
    int points = 0;
    {
        kelpra::test::MachineScope scope(counter);
        IRLib lib;
        const Read read = readConfig(lib);
        ASSERT_EQ(read.ret.GetReturnCode(), 0);
        unfailed = read.document;
        points = counter->callCount();
    }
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

}  // namespace
