// The requests of a full configuration read of the default lab, counted by kind: how the
// library answers its replies may change, how many requests it sends for the document may not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "lib/DeviceTables.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "ir/IRSystem.h"
#include "model/XMLBufferWriter.h"
#include "ops/IRLib.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/ReplyFrames.h"
#include "tests/support/LoggedLab.h"
#include "tests/support/RequestKinds.h"

namespace {

// The default lab's configuration read, by request kind. IOC page 3 is read once per
// controller (header and page): every device command of the read learns its disk's RAID role
// from the operation's copy instead of reading the page again (21 reads of it before). Each
// RAID physical disk page 0 is read once too: the device scan reuses what the volume walk read
// (11 reads before). The built-in lab forgets its disks' SMART set-up with every process, so
// each read sets up its 4 free disks again (MODE SELECT, op 15).
const std::map<std::string, int> kLabRead = {
    {"config 00/0 action 00", 2},
    {"config 00/0 action 01", 2},
    {"config 00/2 action 00", 2},
    {"config 00/2 action 06", 2},
    {"config 01/2 action 00", 2},
    {"config 01/2 action 01", 2},
    {"config 01/3 action 00", 2},
    {"config 01/3 action 01", 2},
    {"config 01/4 action 00", 2},
    {"config 01/4 action 01", 2},
    {"config 03/1 action 00", 2},
    {"config 03/1 action 01", 2},
    {"config 08/0 action 00", 2},
    {"config 08/0 action 01", 2},
    {"config 0a/0 action 00", 6},
    {"config 0a/0 action 01", 6},
    {"driver 1", 2},
    {"mpi 03", 2},
    {"scsi 00 op 12", 9},
    {"scsi 00 op 15", 4},
    {"scsi 00 op 1a", 12},
    {"scsi 00 op 25", 5},
    {"scsi 00 op 28", 4},
    {"scsi 16 op 12", 6},
    {"scsi 16 op 1a", 12},
    {"scsi 16 op 25", 6},
};

class ConfigReadRequests : public testing::TestWithParam<kelpra::test::ReplyFrames> {
protected:
    void SetUp() override { kelpra::test::resetProcessTables(); }
    void TearDown() override { kelpra::test::resetProcessTables(); }
};

TEST_P(ConfigReadRequests, CountsOfTheDefaultLab) {
    auto lab = kelpra::test::loggedLab();
    kelpra::test::useReplyFrames(*lab, GetParam());
    kelpra::test::MachineScope scope(lab);
    IRLib lib;
    char* buffer = static_cast<char*>(std::malloc(1));
    ASSERT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
    std::free(buffer);

    std::map<std::string, int> counts;
    for (const auto& r : lab->requestLog()) ++counts[kelpra::test::requestKind(r.sent)];
    EXPECT_EQ(counts, kLabRead);
    EXPECT_EQ(lab->requestLog().size(), 102u);
}

// The operation's copy of IOC page 3 changes no byte of the document: the tree built without
// an operation, where every device command reads the page itself, renders the same.
TEST_P(ConfigReadRequests, PageCopyLeavesTheDocumentAsItWas) {
    std::string withCopy;
    {
        auto lab = kelpra::emu::EmulatedMachine::lab();
        lab->useManualClock();
        kelpra::test::useReplyFrames(*lab, GetParam());
        kelpra::test::MachineScope scope(lab);
        IRLib lib;
        char* buffer = static_cast<char*>(std::malloc(1));
        ASSERT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
        withCopy = buffer;
        std::free(buffer);
    }
    kelpra::test::resetProcessTables();
    auto lab = kelpra::test::loggedLab();
    lab->useManualClock();
    kelpra::test::useReplyFrames(*lab, GetParam());
    kelpra::test::MachineScope scope(lab);
    IRSystem system;
    system.buildChildren();
    char* buffer = static_cast<char*>(std::malloc(1));
    {
        XMLBufferWriter writer(&buffer);
        writer.writeElement(&system);
    }
    EXPECT_EQ(withCopy, buffer);
    std::free(buffer);
    system.deleteChildren();

    std::map<std::string, int> counts;
    for (const auto& r : lab->requestLog()) ++counts[kelpra::test::requestKind(r.sent)];
    EXPECT_EQ(counts["config 01/3 action 01"], 21) << "without an operation each command reads the page";
}

INSTANTIATE_TEST_SUITE_P(Firmware, ConfigReadRequests, kelpra::test::kBothReplyFrames, kelpra::test::replyFramesName);

}  // namespace
