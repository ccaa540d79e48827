// The configuration document of the emulated lab, end to end: discovery, the controllers,
// their channels and devices, features and RAID configuration.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ir/IRSystem.h"
#include "tests/ir/LabFixture.h"
#include "tests/support/CapturedOutput.h"

using namespace kelpra::test;
namespace emu = kelpra::emu;

namespace {

using Names = std::vector<std::string>;

// The suite runs once for each kind of reply frame in kBothReplyFrames, so the expected values
// must hold for both. Comparing whole name lists checks the order of the children as well as their
// presence.
TEST_P(LabOnFirmware, DocumentShowsEveryControllerWithChannelFirst) {
    const Document doc = config();
    EXPECT_EQ(doc.childNames("/System"), (Names{"Controller", "Controller"}));
    EXPECT_EQ(doc.values("/System/Controller", "controllerID"), (Names{"0", "1"}));
    for (int id : {0, 1})
        EXPECT_EQ(doc.childNames(controllerPath(id)), (Names{"Channel", "AdapterFeatures", "Config"}));
    // The port table is read after config(), so these lines check that controller ids 0 and 1 lead
    // to the right ports once the document has been built.
    EXPECT_EQ(getPortNumber(0), kPort0);
    EXPECT_EQ(getPortNumber(1), kPort1);
}

TEST_P(LabOnFirmware, ControllerAttributes) {
    const Document doc = config();
    const Attributes first = doc.one(controllerPath(0));
    EXPECT_EQ(first.at("controllerType"), "48");
    EXPECT_EQ(first.at("controllerStatus"), "0");
    EXPECT_EQ(first.at("firmwareVersion"), "1.03.37.00");
    EXPECT_EQ(first.at("biosVersion"), "5.16.00.00");
    EXPECT_EQ(first.at("driverVersion"), "1.09.05");
    EXPECT_EQ(first.at("physicalSlot"), "255");
    EXPECT_EQ(first.at("unattended"), "true");
    EXPECT_EQ(first.at("maxLogicalDrives"), "2");
    EXPECT_EQ(first.at("maxArrays"), "2");
    EXPECT_EQ(first.at("maxSpannedArrays"), "0");
    EXPECT_EQ(first.at("maxChannels"), "1");
    EXPECT_EQ(first.at("maxID"), "15");
    // This value depends on the controller's capabilities; FeaturesFollowCapabilities below
    // changes them and expects 2, 6 or 0.
    EXPECT_EQ(first.at("maxDevicesPerArray"), "6");
    EXPECT_EQ(first.at("maxControllers"), "4");
    EXPECT_EQ(first.at("ioUnitUniqueID"), "0123456789abcdef");
    EXPECT_EQ(first.at("maxConfiguredDrives"), "6");

    // Only attributes that differ from the first controller are checked here, which shows that
    // values are not carried over from one controller to the next.
    const Attributes second = doc.one(controllerPath(1));
    EXPECT_EQ(second.at("controllerType"), "32");
    EXPECT_EQ(second.at("unattended"), "false") << "the second controller pauses on errors";
    EXPECT_EQ(second.at("firmwareVersion"), "1.03.30.00");

    const Attributes channel = doc.one(controllerPath(0) + "/Channel");
    EXPECT_EQ(channel.at("channelID"), "0");
    EXPECT_EQ(channel.at("initiatorID"), "7");
    EXPECT_EQ(channel.at("transferSpeed"), "-1");
}

TEST_P(LabOnFirmware, RaidDisksComeFirstThenRegistryTargets) {
    const Document doc = config();
    // Controller 0: members 0 and 1 and spare 2 from IOC page 3; then 3, 4, the tape and the
    // enclosure from the registry (which shows the volume at target 0, already listed).
    EXPECT_EQ(doc.values(controllerPath(0) + "/Channel/*", "deviceID"), (Names{"0", "1", "2", "3", "4", "5", "8"}));
    EXPECT_EQ(doc.childNames(controllerPath(0) + "/Channel"),
              (Names{"HardDrive", "HardDrive", "HardDrive", "HardDrive", "HardDrive", "TapeDrive", "Enclosure"}));
    // Selects hard drives only, hence five values for seven devices. Members 0 and 1 show 137, the
    // spare 133, and the two disks outside the RAID configuration 129.
    EXPECT_EQ(doc.values(controllerPath(0) + "/Channel/HardDrive", "state"),
              (Names{"137", "137", "133", "129", "129"}));
    // Disks outside the RAID configuration have no number of their own and show 255.
    EXPECT_EQ(doc.values(controllerPath(0) + "/Channel/HardDrive", "physDiskNum"),
              (Names{"0", "1", "2", "255", "255"}));
    // Controller 1: the CD-ROM at 5 is left out; the silent target 6 is a failed disk.
    EXPECT_EQ(doc.values(controllerPath(1) + "/Channel/*", "deviceID"), (Names{"0", "1", "2", "3", "4", "6", "9"}));
    EXPECT_EQ(doc.one(devicePath(1, 6)).at("state"), "8");
}

TEST_P(LabOnFirmware, DeviceAttributes) {
    const Document doc = config();
    const Attributes gptDisk = doc.one(devicePath(0, 4));
    EXPECT_EQ(gptDisk.at("GPTPartition"), "true");
    EXPECT_EQ(gptDisk.at("OSPartition"), "true");
    EXPECT_EQ(gptDisk.at("writeCacheEnable"), "2");
    EXPECT_EQ(gptDisk.at("writeCacheEnableSupported"), "false");
    EXPECT_EQ(gptDisk.at("selfTestSupported"), "false");
    // 2048 sectors make one MB and the division rounds down: 143374744 / 2048 gives 70007.
    EXPECT_EQ(gptDisk.at("size"), std::to_string(143374744 / 2048 - 0));
    // A RAID member is compared with the plain disk above: the same attributes exist on both, but
    // writeCacheEnable is 4 here and 2 there.
    const Attributes member = doc.one(devicePath(0, 0));
    EXPECT_EQ(member.at("serialNumber"), "3KS0A001");
    EXPECT_EQ(member.at("GPTPartition"), "false");
    EXPECT_EQ(member.at("writeCacheEnable"), "4");

    const Attributes tape = doc.one(devicePath(0, 5));
    // The state numbers differ by device kind: this tape drive shows 0 and the enclosure 1, while
    // the hard drives on the same channel show 129 and above. Read the number together with the
    // element's name.
    EXPECT_EQ(tape.at("state"), "0");
    EXPECT_EQ(tape.at("scsiStatus"), "0");
    EXPECT_EQ(tape.at("serialNumber"), "");
    const Attributes enclosure = doc.one(devicePath(0, 8));
    EXPECT_EQ(enclosure.at("state"), "1");
    EXPECT_EQ(enclosure.at("deviceType"), "3");
}

TEST_P(LabOnFirmware, FeaturesFollowCapabilities) {
    struct Case {
        uint32_t capabilities;
        Names features;  // featRaid0, featRaid1, featRaid1E
        const char* maxDevicesPerArray;
    };
    // Bit 0x4 switches on featRaid1 and bit 0x2 featRaid1E, so the bit order is not the column
    // order: 0x2 fills the third column. The array limit is 6 as soon as 1E is present, 2 with
    // RAID 1 alone and 0 with no level at all.
    const Case cases[] = {{0x4, {"0", "1", "0"}, "2"},
                          {0x7, {"1", "1", "1"}, "6"},
                          {0x0, {"0", "0", "0"}, "0"},
                          {0x2, {"0", "0", "1"}, "6"}};
    for (const Case& c : cases) {
        // The emulated controller is changed in place, and config() has to run again after it,
        // because a document built earlier keeps the old values.
        machine->controller(kPort0)->capabilities = c.capabilities;
        const Document doc = config();
        const Attributes features = doc.one(controllerPath(0) + "/AdapterFeatures");
        EXPECT_EQ((Names{features.at("featRaid0"), features.at("featRaid1"), features.at("featRaid1E")}), c.features)
            << std::hex << c.capabilities;
        EXPECT_EQ(doc.one(controllerPath(0)).at("maxDevicesPerArray"), c.maxDevicesPerArray);
    }
}

TEST_P(LabOnFirmware, VolumesBecomeArraysWithChunks) {
    const Document doc = config();
    // maxLba is the address of the last sector, so the number of sectors is one more. Widening to
    // 64 bits before the addition keeps a maxLba of 0xFFFFFFFF from wrapping to 0.
    const uint64_t mirrorSectors = static_cast<uint64_t>(machine->volume(kPort0, 0)->maxLba) + 1;
    // Shifting right by 11 divides by 2048 sectors per MB and rounds down, so 4095 sectors would
    // show as 1.
    const std::string mirrorMB = std::to_string(mirrorSectors >> 11);
    const Attributes mirrorArray = doc.one(controllerPath(0) + "/Config/Array");
    EXPECT_EQ(mirrorArray.at("arrayID"), "0");
    EXPECT_EQ(mirrorArray.at("size"), mirrorMB);
    EXPECT_EQ(mirrorArray.at("freeSpace"), "0");
    EXPECT_EQ(mirrorArray.at("nestedLevel"), "1");
    const Attributes mirror = doc.one(controllerPath(0) + "/Config/Array/LogicalDrive");
    EXPECT_EQ(mirror.at("logicalDriveID"), "0");
    EXPECT_EQ(mirror.at("raidLevel"), "1");
    EXPECT_EQ(mirror.at("state"), "3");
    EXPECT_EQ(mirror.at("dataSpace"), mirrorMB);
    // In a mirror the second copy takes as much room as the data, so both spaces are equal.
    EXPECT_EQ(mirror.at("paritySpace"), mirrorMB);
    EXPECT_EQ(mirror.at("writeCacheMode"), "1");
    EXPECT_EQ(mirror.at("blockedAccess"), "false");
    const std::string chunks = controllerPath(0) + "/Config/Array/LogicalDrive/Chunk";
    EXPECT_EQ(doc.values(chunks, "deviceID"), (Names{"0", "1"}));
    EXPECT_EQ(doc.values(chunks, "reserved"), (Names{"1", "2"}));
    // The parentheses matter: Names(2, text) is a list holding the same text twice. Each member of
    // a mirror holds the full size of the volume.
    EXPECT_EQ(doc.values(chunks, "numSectors"), Names(2, std::to_string(mirrorSectors)));

    const uint64_t enhancedSectors = static_cast<uint64_t>(machine->volume(kPort1, 0)->maxLba) + 1;
    const Attributes enhanced = doc.one(controllerPath(1) + "/Config/Array/LogicalDrive");
    EXPECT_EQ(enhanced.at("raidLevel"), "11");
    // The healthy mirror on the first controller shows 3.
    EXPECT_EQ(enhanced.at("state"), "4") << "degraded";
    EXPECT_EQ(enhanced.at("writeCacheMode"), "0");
    // Two copies are spread over three disks, so each chunk gets two thirds of the volume: 3000
    // sectors give 2 * 3000 / 3 = 2000. Multiplying first leaves a single rounding at the end;
    // 1000 sectors give 666.
    EXPECT_EQ(doc.values(controllerPath(1) + "/Config/Array/LogicalDrive/Chunk", "numSectors"),
              Names(3, std::to_string(2 * enhancedSectors / 3)));
}

TEST_F(Lab, InactiveVolumeLeavesAGapInTheIds) {
    machine->controller(kPort1)->volumes.front().inactive = true;
    const Document doc = config();
    // The inactive volume yields no Array, so the controller's Config is expected to have no
    // children.
    EXPECT_EQ(doc.childNames(controllerPath(1) + "/Config"), Names{});
}

// A controller the registry lists but whose driver or firmware does not answer: the count
// keeps it, the document leaves it out, and the trace says which port failed and why.
struct LeftOutCase {
    const char* name;
    // A plain function pointer, which the table's lambdas convert to because they capture nothing.
    // The machine is handed in as a parameter, since the table is built without access to any
    // fixture.
    void (*breakIt)(emu::EmulatedMachine&);
    // The whole trace line without its newline, which the test adds.
    const char* line;
};

class ControllerLeftOut : public Lab, public testing::WithParamInterface<LeftOutCase> {};

TEST_P(ControllerLeftOut, CountedButAbsentAndTraced) {
    // Must come before the library is asked anything, so that both the count and the document meet
    // the broken controller.
    GetParam().breakIt(*machine);
    int count = 0;
    ASSERT_EQ(lib.getControllerCount(count).GetReturnCode(), 0);
    EXPECT_EQ(count, 2);
    // Set only after the count has been taken, so the captured trace covers the building of the
    // document alone.
    debugMask = TraceBit::kResult;
    kelpra::test::captureStderr();
    kelpra::test::captureStdout();
    const Document doc = config();
    // Ends the capture and drops the text; only the trace on stderr is of interest.
    kelpra::test::capturedStdout();
    const std::string trace = kelpra::test::capturedStderr();
    EXPECT_EQ(doc.values("/System/Controller", "controllerID"), (Names{"1"})) << "the next one keeps its number";
    EXPECT_EQ(getPortNumber(0), kPort0) << "the failed controller keeps its port table entry";
    EXPECT_EQ(getPortNumber(1), kPort1);
    // The added newline pins the end of the line, so an expected "error 2" cannot match a longer
    // number such as "error 21".
    EXPECT_NE(trace.find(std::string(GetParam().line) + "\n"), std::string::npos) << trace;
    // The first and last match being the same means there is just one. Two failed searches would
    // also be equal, but the check above has already shown that the line is there.
    EXPECT_EQ(trace.find("left out"), trace.rfind("left out")) << "one line, for the one controller";
}

// Gives the cases a common start: a fault of the given kind on the first controller's port that
// strikes at the first matching call. The caller sets the function and the error before adding it.
emu::Fault faultOnPort0(emu::Fault::Kind kind) {
    emu::Fault fault;
    fault.kind = kind;
    fault.port = kPort0;
    fault.nth = 1;
    return fault;
}

// The cases break the controller at different stages: opening the port, the driver's answer, a
// configuration page and the device id check. The expected line names the stage and carries the
// injected value, so 1117 or 0x0022 must appear in it unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lab, ControllerLeftOut,
    testing::Values(
        LeftOutCase{"portDoesNotOpen", [](emu::EmulatedMachine& m) { m.port(kPort0)->openError = 2; },
                    "Controller 0 (SCSI port 1) left out: adapter information failed with Windows error 2"},
        LeftOutCase{"driverFails",
                    [](emu::EmulatedMachine& m) {
                        emu::Fault fault = faultOnPort0(emu::Fault::Kind::DriverError);
                        fault.driverFunction = 1;
                        fault.nth = 0;  // every time: a failure once is absorbed by a retry
                        fault.error = 1117;
                        m.addFault(fault);
                    },
                    "Controller 0 (SCSI port 1) left out: adapter information failed with Windows error 1117"},
        LeftOutCase{"pageRefused",
                    [](emu::EmulatedMachine& m) {
                        // Keeps nth at 1: a single refused page is enough to leave the controller
                        // out, whereas the driver error above has to repeat to get past the retry.
                        emu::Fault fault = faultOnPort0(emu::Fault::Kind::IocStatus);
                        fault.function = 0x04;  // configuration: IOC page 2's header request
                        fault.iocStatus = 0x0022;
                        m.addFault(fault);
                    },
                    "Controller 0 (SCSI port 1) left out: IOC page 2 failed with return code -5, IOCStatus 0x0022"},
        LeftOutCase{"notAnIRController", [](emu::EmulatedMachine& m) { m.controller(kPort0)->pciDeviceId = 0x0040; },
                    "Controller 0 (SCSI port 1) left out: PCI device id 0x0040 is no IR controller"}),
    [](const testing::TestParamInfo<LeftOutCase>& p) { return std::string(p.param.name); });

TEST_F(Lab, PortWithoutBusKeyGivesControllerWithoutChannel) {
    machine->port(kPort0)->hasBus = false;
    const Document doc = config();
    // Only the Channel is missing. The controller itself stays, with its features and
    // configuration, and the other controller is not affected.
    EXPECT_EQ(doc.childNames(controllerPath(0)), (Names{"AdapterFeatures", "Config"}));
    EXPECT_EQ(doc.childNames(controllerPath(1)), (Names{"Channel", "AdapterFeatures", "Config"}));
}

TEST_F(Lab, DocumentReplacesOldBufferTextAndCachedTree) {
    // Comes from malloc because it is handed over by address and released with free in the end.
    // After each call the pointer has to be read again, as the block may have been replaced by a
    // larger one.
    char* buffer = static_cast<char*>(std::malloc(64));
    std::strcpy(buffer, "stale text from an earlier call");
    ASSERT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
    // Copied out, because the second call writes its document through the same buffer variable.
    const std::string first = buffer;
    EXPECT_EQ(first.rfind("<System>", 0), 0u) << first.substr(0, 40);
    EXPECT_EQ(first.find("stale"), std::string::npos);
    // Kept only to compare addresses. The second call destroys this tree, so the pointer must not
    // be followed after that.
    System* firstTree = lib.getSystem();

    ASSERT_EQ(lib.getControllerConfig(Addr(), &buffer).GetReturnCode(), 0);
    // The text is copied into a string for the Document before the buffer is freed, so the checks
    // below do not depend on the buffer.
    const Document second{std::string(buffer)};
    std::free(buffer);
    EXPECT_EQ(second.values("/System/Controller", "controllerID"), (Names{"0", "1"}));
    // The tape drive that answers BUSY once it has been seen shows that status.
    EXPECT_EQ(second.one(devicePath(1, 9)).at("scsiStatus"), "8");
    ASSERT_NE(lib.getSystem(), nullptr);
    EXPECT_NE(lib.getSystem(), firstTree);
    // Two controllers and not four: the second document's tree replaces the first one and is not
    // added to it.
    EXPECT_EQ(lib.getSystem()->getChildCount(), 2) << "only the second tree is cached";
}

TEST_F(Lab, BuilderAndLifetimeTraceLines) {
    debugMask = TraceBit::kNew;
    kelpra::test::captureStderr();
    readConfig();
    const std::string built = kelpra::test::capturedStderr();
    // One unbroken search string, so it checks the order as well: the array and its logical drive
    // are created once the volume page is there, and the first chunk after the physical disk page
    // it is built from.
    EXPECT_NE(built.find("new IRAdapter\nnew IRAdapterFeatures\nnew IRConfig\nnew RaidVolumePage0\nnew IRBasicArray\n"
                         "new IRBasicLogicalDrive\nnew RaidPhysicalDiskPage0\nnew Chunk\n"),
              std::string::npos)
        << built;
    // Looked for separately, so its place relative to the lines above is left open.
    EXPECT_NE(built.find("new IRSCSIChannel\n"), std::string::npos);

    // Assigned and not combined with the earlier mask, so the "new" lines stop and only
    // constructor lines are captured.
    debugMask = TraceBit::kConstruct;
    kelpra::test::captureStderr();
    readConfig();
    const std::string constructed = kelpra::test::capturedStderr();
    // Each string is a pair of adjacent lines. The base line comes first because a base class
    // constructor runs before the derived one.
    for (const char* lines :
         {"Constructing System\nConstructing IRSystem\n", "Constructing Adapter\nConstructing IRAdapter\n",
          "Constructing SCSIChannel\nConstructing IRSCSIChannel\n",
          "Constructing AdapterFeatures\nConstructing IRAdapterFeatures\n",
          "Constructing Config\nConstructing IRConfig\n", "Constructing BasicArray\nConstructing IRBasicArray\n",
          "Constructing BasicLogicalDrive\nConstructing IRBasicLogicalDrive\n"})
        EXPECT_NE(constructed.find(lines), std::string::npos) << lines;

    debugMask = TraceBit::kDestruct;
    kelpra::test::captureStderr();
    readConfig();  // destroys the previous tree
    const std::string destroyed = kelpra::test::capturedStderr();
    // Destructors run the other way round, so here the derived line comes first in each pair.
    for (const char* lines :
         {"Destructing IRHardDrive\nDestructing HardDrive\n", "Destructing IREnclosure\nDestructing Enclosure\n",
          "Destructing IRSCSIChannel\nDestructing SCSIChannel\n", "Destructing IRAdapter\nDestructing Adapter\n"})
        EXPECT_NE(destroyed.find(lines), std::string::npos) << lines;

    // Allocated with new so that its destruction happens inside the capture. Setting the mask
    // before this line would have no effect.
    auto* other = new IRLib();  // its construction resets the mask
    debugMask = TraceBit::kDestruct;
    kelpra::test::captureStderr();
    delete other;
    // Compared exactly, which works because this library object has built no document: its system
    // has no controllers or devices that would add lines of their own.
    EXPECT_EQ(kelpra::test::capturedStderr(),
              "Destructing RaidLib\nDestructing IRSystem\nDestructing System\n"
              "Destructing RaidObject\n");
}

// Every TEST_P(LabOnFirmware, ...) of this program, here and in OperationsTest.cpp.
INSTANTIATE_TEST_SUITE_P(Firmware, LabOnFirmware, kBothReplyFrames, replyFramesName);

}  // namespace
