// The library operations end to end against the emulated lab: each operation's main path,
// the answers for missing or unsuitable objects, and the change seen in the next read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "model/System.h"
#include "tests/ir/LabFixture.h"
#include "tests/support/MpiFixtures.h"
#include "tests/support/CapturedOutput.h"

using namespace kelpra::test;
namespace emu = kelpra::emu;

namespace {

using Names = std::vector<std::string>;

// The bit of a slot's status that says its identify light is requested.
constexpr uint32_t kSlotIdentify = 0x00020000;
// In a RAID action request the function is byte 3 of the frame and the action is byte 0; the
// helpers below match on both.
constexpr uint8_t kFunctionRaidAction = 0x15;
constexpr uint8_t kActionCreatePhysDisk = 0x0D;
constexpr uint8_t kActionCreateVolume = 0x02;

// Every operation that looks an object up, at one address.
std::vector<int32_t> lookupAnswers(IRLib& lib, const Addr& at) {
    Progress progress;
    char* text = static_cast<char*>(std::malloc(1));
    text[0] = '\0';
    std::string events;
    // A braced list is evaluated from left to right, so the operations run in this order and a
    // code's position names its operation. The callers compare against 17 codes, so an operation
    // added here changes that number too. Several of these operations change or delete things, so
    // the address must be one that finds nothing.
    std::vector<int32_t> codes = {
        lib.getControllerProgress(at, progress).GetReturnCode(),
        lib.getDeviceDriverVersion(at, &text).GetReturnCode(),
        lib.setPhysicalDeviceState(at, 133).GetReturnCode(),
        lib.identifyPhysicalDrive(at, 0).GetReturnCode(),
        lib.deleteArray(at).GetReturnCode(),
        lib.deleteLogicalDrive(at).GetReturnCode(),
        lib.resetAdapterRaidConfig(at).GetReturnCode(),
        lib.initializeLogicalDrive(at).GetReturnCode(),
        lib.synchronizeLogicalDrive(at).GetReturnCode(),
        lib.setAdapterChannelInitID(at, 7).GetReturnCode(),
        lib.setDeviceTransferSpeed(at, 40).GetReturnCode(),
        lib.setHardDriveWriteCacheEnable(at, true).GetReturnCode(),
        lib.getHardDriveWriteCacheEnable(at).GetReturnCode(),
        lib.setAdapterDefective(at).GetReturnCode(),
        lib.setAttendanceMode(at, true).GetReturnCode(),
        lib.deleteAllArrays(at).GetReturnCode(),
        lib.getEvents(at, events).GetReturnCode(),
    };
    std::free(text);
    return codes;
}

bool sentRaidAction(const emu::EmulatedMachine& machine, uint8_t action) {
    // The size is tested first because a shorter request has no byte at kFrame + 3 to read.
    return std::any_of(machine.requestLog().begin(), machine.requestLog().end(), [&](const emu::LoggedRequest& r) {
        return r.sent.size() > wire::kFrame + 3 && r.sent[wire::kFrame + 3] == kFunctionRaidAction &&
               r.sent[wire::kFrame] == action;
    });
}

TEST_F(Lab, BeforeTheFirstReadEveryLookupFails) {
    int count = -1;
    EXPECT_EQ(lib.getControllerCount(count).GetReturnCode(), 0);
    EXPECT_EQ(count, 2) << "the count needs no tree";
    // The answer is -2 even from operations that give -1 on a controller that exists: the lookup
    // comes before the question of support.
    EXPECT_EQ(lookupAnswers(lib, adapter(0)), std::vector<int32_t>(17, -2));
    EXPECT_EQ(lookupAnswers(lib, device(0, 3)), std::vector<int32_t>(17, -2));
    // State 133 asked of disk 3 creates a physical disk once the disk is found, as
    // NewSpareSendsItsPageImage shows, so its absence here proves that the failed lookup stopped
    // the operation.
    EXPECT_TRUE(machine->requestLog().empty() || !sentRaidAction(*machine, kActionCreatePhysDisk));
}

TEST_F(Lab, AddressesOfMissingObjectsFail) {
    readConfig();
    // The lab has two controllers, so 7 names none; below, controller 0 exists but has no device
    // 12.
    EXPECT_EQ(lookupAnswers(lib, adapter(7)), std::vector<int32_t>(17, -2));
    EXPECT_EQ(lookupAnswers(lib, device(0, 12)), std::vector<int32_t>(17, -2));
}

// The lab's IR controllers sit on SCSI ports 1 and 2 (port 0 is another driver's).
TEST_F(Lab, ControllerPortsAreThoseTheLastReadFound) {
    // A number that no answer below gives, so a 0 afterwards was written by the call.
    uint32_t port = 99;
    EXPECT_EQ(lib.getControllerPort(adapter(0), port).GetReturnCode(), 0);
    EXPECT_EQ(port, 0u) << "no read has numbered the ports yet";
    readConfig();
    // Controller 2 does not exist, yet its number is accepted and answers port 0. Only a number
    // out of range, such as 32 below, is refused, so a caller can't take return code 0 as proof
    // that the controller is there.
    for (const auto& [controller, expected] : {std::pair{0u, 1u}, std::pair{1u, 2u}, std::pair{2u, 0u}}) {
        EXPECT_EQ(lib.getControllerPort(adapter(controller), port).GetReturnCode(), 0) << controller;
        EXPECT_EQ(port, expected) << controller;
    }
    port = 99;
    EXPECT_EQ(lib.getControllerPort(adapter(32), port).GetReturnCode(), -2);
    // A refused call leaves the caller's variable as it was.
    EXPECT_EQ(port, 99u);
}

TEST_F(Lab, OperationsTheControllersDoNotSupport) {
    readConfig();
    // These addresses all name objects that exist, so -1 means the operation is unsupported, as
    // opposed to -2 for an object that is not found.
    EXPECT_EQ(lib.synchronizeLogicalDrive(logical(0, 0)).GetReturnCode(), -1);
    EXPECT_EQ(lib.resetAdapterRaidConfig(adapter(0)).GetReturnCode(), -1);
    EXPECT_EQ(lib.setAdapterDefective(adapter(0)).GetReturnCode(), -1);
    EXPECT_EQ(lib.deleteAllArrays(adapter(0)).GetReturnCode(), -1);
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 5), 133).GetReturnCode(), -1) << "a tape drive has no state";
    EXPECT_EQ(std::string(lib.getName()), "IRLib");
    EXPECT_TRUE(lib.supportsMethod("getControllerConfig"));
    // deleteArray does work when called on the interface, as DeletionsShowInTheNextRead shows, so
    // this answer must not be used to decide whether the operation exists.
    EXPECT_FALSE(lib.supportsMethod("deleteArray"));
    EXPECT_FALSE(lib.supportsMethod(nullptr));
}

// Another native module calls the interface directly: a null buffer pointer is refused, not
// written through.
TEST_F(Lab, NullBufferPointersAreRefused) {
    readConfig();
    // Kept to compare the pointer itself: a call that rebuilt the tree before it looked at its
    // argument would show up below.
    const System* cached = lib.getSystem();
    EXPECT_EQ(lib.getControllerConfig(Addr(), nullptr).GetReturnCode(), -2);
    EXPECT_EQ(lib.getDeviceDriverVersion(adapter(0), nullptr).GetReturnCode(), -2);
    EXPECT_EQ(lib.getSystem(), cached) << "the cached tree stays";
}

TEST_F(Lab, DriverVersionIsHandedOutInANewBuffer) {
    readConfig();
    // One byte can't hold the version text, so the call has to replace the pointer. The buffer
    // must come from malloc, since the test frees whatever the pointer holds at the end.
    char* version = static_cast<char*>(std::malloc(1));
    version[0] = '\0';
    ASSERT_EQ(lib.getDeviceDriverVersion(adapter(0), &version).GetReturnCode(), 0);
    EXPECT_STREQ(version, "1.09.05");
    // The failing call gets the buffer that the successful one handed out, which must be neither
    // freed nor changed.
    EXPECT_EQ(lib.getDeviceDriverVersion(channel(0), &version).GetReturnCode(), -2);
    EXPECT_STREQ(version, "1.09.05");
    std::free(version);

    // Without the driver's prefix, 31 characters pass and 32 do not.
    machine->controller(kPort0)->driverVersion = "HBAMPI-" + std::string(31, '7');
    // The two controllers sit on either side of the limit, so one read covers both cases.
    machine->controller(kPort1)->driverVersion = "HBAMPI-" + std::string(32, '8');
    readConfig();
    version = static_cast<char*>(std::malloc(1));
    version[0] = '\0';
    ASSERT_EQ(lib.getDeviceDriverVersion(adapter(0), &version).GetReturnCode(), 0);
    EXPECT_EQ(std::string(version), std::string(31, '7'));
    EXPECT_EQ(lib.getDeviceDriverVersion(adapter(1), &version).GetReturnCode(), -2);
    EXPECT_EQ(std::string(version), std::string(31, '7')) << "the buffer is left alone";
    std::free(version);
}

TEST_P(LabOnFirmware, CreatedMirrorShowsInTheNextRead) {
    readConfig();
    machine->clearRequestLog();
    const Ret created = lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0);
    ASSERT_EQ(created.GetReturnCode(), 0) << created.getIOCStatus();

    const emu::Volume* volume = machine->volume(kPort0, 3);
    // The members are disks 3 and 4, so the volume takes target 3.
    ASSERT_NE(volume, nullptr) << "the volume sits at the first member's target";
    EXPECT_EQ(volume->type, 2);
    // The size is counted in units of 2048 blocks: 1000 gives 2,048,000 blocks, and the last one
    // has the address 2,047,999.
    EXPECT_EQ(volume->maxLba, 1000u * 2048 - 1);
    // One value per member in member order: 1 and 2 for a mirror, whereas an enhanced mirror
    // counts from 0. They are bytes 42 and 46 of the image in CreationSendsThePageImages.
    EXPECT_EQ(volume->maps, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(volume->settings, 0x000C) << "disk 4's cache is not on, so no write caching";
    EXPECT_EQ(lib.getSystem()->findObject(array(0, 1)), nullptr) << "the cached tree is not changed";

    // config() reads the machine anew, which is what makes the new array visible after the cached
    // tree did not have it.
    const Document doc = config();
    EXPECT_EQ(doc.values(controllerPath(0) + "/Config/Array", "arrayID"), (Names{"0", "1"}));
    const std::string chunks = controllerPath(0) + "/Config/Array[@arrayID='1']/LogicalDrive/Chunk";
    EXPECT_EQ(doc.values(chunks, "deviceID"), (Names{"3", "4"}));
    // A count of sectors, 2,048,000 on each member, so one more than the maxLba checked above.
    EXPECT_EQ(doc.values(chunks, "numSectors"), Names(2, std::to_string(1000 * 2048)));
    EXPECT_EQ(doc.one(devicePath(0, 3)).at("state"), "137");

    // Both arrays of the controller are now in use.
    const Ret full = lib.createLogicalDrive(adapter(0), 11, disks(0, {2, 3, 4}), 100, 0);
    EXPECT_EQ(full.GetReturnCode(), -2);
    // Disks 3 and 4 are in use by now and disk 2 is a spare, which would give 6. Code 4 shows that
    // the number of arrays is checked before the members.
    EXPECT_EQ(full.GetAPIReturnCode(), 4);
}

// The page images of the RAID actions `action` sent since the log was cleared, `length` bytes
// each from the data that follows the five-word frame.
std::vector<std::vector<uint8_t>> sentImages(const emu::EmulatedMachine& machine, uint8_t action, size_t length) {
    std::vector<std::vector<uint8_t>> images;
    for (const emu::LoggedRequest& r : machine.requestLog()) {
        // A request too short for the 20 bytes of frame and the whole image is skipped before
        // anything in it is read. Such a request shows up as a missing image when the caller
        // compares the list.
        if (r.sent.size() < wire::kFrame + 20 + length)
            continue;
        // The frame starts after the kFrame bytes that wrap it. Its five words are 20 bytes, so
        // the image starts at frame + 20.
        const uint8_t* frame = r.sent.data() + wire::kFrame;
        if (frame[3] == kFunctionRaidAction && frame[0] == action)
            images.emplace_back(frame + 20, frame + 20 + length);
    }
    return images;
}

std::vector<uint8_t> physDiskImage(uint8_t target, uint8_t ioc, uint8_t pool) {
    std::vector<uint8_t> image(120, 0);
    // The length in words of four bytes: 120 / 4 = 30.
    image[1] = 30;
    image[3] = 0x0A;
    image[4] = target;
    // Creation puts the IOC number here and a new spare the controller number. The two tests below
    // set them to 6 and 0, so that one can't pass for the other.
    image[6] = ioc;
    image[10] = pool;
    return image;
}

TEST_F(Lab, CreationSendsThePageImages) {
    // Set before the read, and different from controller number 0, so that an image built with the
    // wrong number fails the comparison.
    machine->controller(kPort0)->iocNumber = 6;
    readConfig();
    machine->clearRequestLog();
    ASSERT_EQ(lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0).GetReturnCode(), 0);
    // Each member under the IOC number the controller reports.
    EXPECT_EQ(sentImages(*machine, kActionCreatePhysDisk, 120),
              (std::vector<std::vector<uint8_t>>{physDiskImage(3, 6, 0), physDiskImage(4, 6, 0)}));
    const std::vector<std::vector<uint8_t>> volumes = sentImages(*machine, kActionCreateVolume, 48);
    ASSERT_EQ(volumes.size(), 1u);
    // Starts as zeros, so the comparison also requires each byte that is not set below to be zero.
    std::vector<uint8_t> volume(48, 0);
    volume[0] = 1;
    // With two members that is 10 + 2 = 12 words, which is the 48 bytes of the image.
    volume[1] = 12;  // 10 words and one per member
    volume[3] = 0x08;
    volume[4] = 3;  // the first member's target
    volume[6] = 6;
    volume[7] = 2;  // a mirror
    // The settings that the emulated volume reports as 0x000C in CreatedMirrorShowsInTheNextRead.
    volume[12] = 0x0C;
    volume[14] = 0xFF;
    // The last block address, not the number of blocks: 1000 * 2048 - 1 = 2,047,999.
    put32At(&volume[16], 1000 * 2048 - 1);
    // The number of members. Their entries follow from byte 40, four bytes each, so member 0 has
    // bytes 40 to 43 and member 1 has 44 to 47.
    volume[36] = 2;
    volume[42] = 1;
    // The controller picks the disk numbers, so they are copied from the image that was sent. That
    // makes these two bytes equal by construction, and the last check of the test is what says
    // something about them.
    volume[43] = volumes[0][43];  // the numbers the controller gave the disks
    volume[46] = 2;
    volume[47] = volumes[0][47];
    EXPECT_EQ(volumes[0], volume);
    // Both members under one number would pass the comparison above, so the numbers are required
    // to differ.
    EXPECT_NE(volumes[0][43], volumes[0][47]);
}

TEST_F(Lab, NewSpareSendsItsPageImage) {
    // A new spare names the controller by its number, not its IOC number, in spare pool 1.
    machine->controller(kPort0)->iocNumber = 6;
    readConfig();
    machine->clearRequestLog();
    // Disk 3 is outside RAID, so the request for state 133 has to create a physical disk for it,
    // in pool 1 rather than the pool 0 of a volume's member.
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 3), 133).GetReturnCode(), 0);
    EXPECT_EQ(sentImages(*machine, kActionCreatePhysDisk, 120),
              (std::vector<std::vector<uint8_t>>{physDiskImage(3, 0, 1)}));
}

TEST_F(Lab, EnhancedMirrorWithCachesOnAsksForWriteCaching) {
    readConfig();
    // These three disks are members of controller 1's volume. Their caches are switched on first
    // and the volume is deleted afterwards to free them.
    for (int target : {0, 1, 2}) {
        ASSERT_EQ(lib.setHardDriveWriteCacheEnable(device(1, static_cast<uint32_t>(target)), true).GetReturnCode(), 0);
    }
    ASSERT_EQ(lib.deleteLogicalDrive(logical(1, 0)).GetReturnCode(), 0);
    // Without this read the cached tree would still show the old cache settings and the disks as
    // members, and creation judges by the tree.
    readConfig();
    ASSERT_EQ(lib.createLogicalDrive(adapter(1), 11, disks(1, {0, 1, 2}), 300, 0).GetReturnCode(), 0);
    const emu::Volume* volume = machine->volume(kPort1, 0);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->type, 1);
    // With the cache on at every member the lowest bit is added: 0x000C becomes 0x000D.
    EXPECT_EQ(volume->settings, 0x000D);
    EXPECT_EQ(volume->maps, (std::vector<uint8_t>{0, 1, 2}));
}

// One creation that must be refused on controller 0. The name becomes part of the test's name, so
// it has to be unique and hold only letters, digits and underscores. The codes expected below are
// 1 for the size, 2 for the level, 3 for the number of members, 5 for a device that is not there,
// 6 for a disk in use or named twice, 7 for a disk too small and 8 for a device that is not a
// disk.
struct Refusal {
    const char* name;
    uint32_t level;
    std::vector<uint32_t> members;
    uint32_t size;
    int32_t apiCode;
};

class CreationChecks : public Lab, public testing::WithParamInterface<Refusal> {};

TEST_P(CreationChecks, RefusedBeforeAnythingIsSent) {
    const Refusal& c = GetParam();
    readConfig();
    // Cleared after the read, so an empty log at the end proves that the checks work on the cached
    // tree alone.
    machine->clearRequestLog();
    AddrCollection members;
    for (uint32_t id : c.members) members.add(device(0, id));
    const Ret refused = lib.createLogicalDrive(adapter(0), c.level, members, c.size, 0);
    EXPECT_EQ(refused.GetReturnCode(), -2);
    EXPECT_EQ(refused.GetAPIReturnCode(), c.apiCode);
    EXPECT_TRUE(machine->requestLog().empty()) << machine->requestLog().size() << " requests sent";
}

// Some cases break several rules to fix the order of the checks. Size 0 with level 5 and one
// member answers 1, so the size comes first. Seven members answer 3 although disks in use, a tape
// drive and an enclosure are among them, so the count comes before the devices. The largest size
// is 2097152: times 2048 that is 2^32 blocks, whose last address, 2^32 - 1, still fits 32 bits;
// 2097153 does not.
INSTANTIATE_TEST_SUITE_P(
    Lab, CreationChecks,
    testing::Values(Refusal{"sizeZeroFirst", 5, {3}, 0, 1},
                    Refusal{"sizePastThe32BitMaxLBA", 11, {2, 3, 4}, 2097153, 1},
                    Refusal{"levelFive", 5, {3, 4}, 1000, 2}, Refusal{"mirrorOfThree", 1, {2, 3, 4}, 1000, 3},
                    Refusal{"enhancedOfTwo", 11, {3, 4}, 1000, 3},
                    Refusal{"enhancedOfSeven", 11, {0, 1, 2, 3, 4, 5, 8}, 1000, 3},
                    Refusal{"noSuchDevice", 1, {3, 12}, 1000, 5}, Refusal{"tapeDrive", 1, {3, 5}, 1000, 8},
                    Refusal{"enclosure", 1, {8, 3}, 1000, 8}, Refusal{"memberInUse", 1, {0, 3}, 1000, 6},
                    Refusal{"hotSpare", 1, {2, 3}, 1000, 6}, Refusal{"diskTooSmall", 1, {3, 4}, 70008, 7},
                    Refusal{"sameDiskTwice", 1, {3, 3}, 1000, 6}, Refusal{"sameDiskTwiceAmongThree", 11, {3, 4, 3}, 100, 6}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

TEST_F(Lab, CreationOnAControllerThatIsNotThereFails) {
    readConfig();
    // The members are free disks of controller 0 that would do for a mirror, so the missing
    // controller alone causes the refusal.
    EXPECT_EQ(lib.createLogicalDrive(adapter(5), 1, disks(0, {3, 4}), 1000, 0).GetReturnCode(), -2);
}

TEST_F(Lab, FailedCreationDeletesTheDisksItMade) {
    readConfig();
    // The creation must leave this count as it was, whichever of its steps fails.
    const size_t disksBefore = machine->controller(kPort0)->physDisks.size();
    emu::Fault secondDisk;
    secondDisk.kind = emu::Fault::Kind::IocStatus;
    secondDisk.function = kFunctionRaidAction;
    secondDisk.action = kActionCreatePhysDisk;
    // The first disk is created and the second one fails, so there is exactly one disk to take
    // back.
    secondDisk.nth = 2;
    secondDisk.iocStatus = 0x0006;
    machine->addFault(secondDisk);
    const Ret failed = lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0);
    EXPECT_EQ(failed.GetReturnCode(), -5);
    // The caller gets the status of the request that failed, not an answer from the deletion that
    // followed it.
    EXPECT_EQ(failed.getIOCStatus(), 0x0006);
    EXPECT_EQ(machine->controller(kPort0)->physDisks.size(), disksBefore);

    // The fault on the second disk has to go, or the next attempt would never reach the volume.
    machine->clearFaults();
    // Now both disks are created and the volume fails, so two disks have to be taken back. The
    // cached tree still fits, since the first attempt left nothing behind.
    emu::Fault volume;
    volume.kind = emu::Fault::Kind::IocStatus;
    volume.function = kFunctionRaidAction;
    volume.action = kActionCreateVolume;
    volume.iocStatus = 0x0006;
    machine->addFault(volume);
    EXPECT_EQ(lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0).GetReturnCode(), -5);
    EXPECT_EQ(machine->controller(kPort0)->physDisks.size(), disksBefore);
    // The volume would have sat at target 3, that of its first member.
    EXPECT_EQ(machine->volume(kPort0, 3), nullptr);
}

// The lab, but the system runs out of memory in the middle of one request that `runsShort`
// picks: the stand-in Win32 call answers as Windows does, not with an exception.
class ShortOfMemory : public kelpra::os::Machine {
public:
    using Picker = std::function<bool(const uint8_t* buffer, uint32_t size)>;
    // The lab is shared, not copied: requests that pass through change the same machine that the
    // test inspects.
    ShortOfMemory(std::shared_ptr<emu::EmulatedMachine> lab, Picker picker)
        : lab_(std::move(lab)), runsShort_(std::move(picker)) {}

    bool openKey(const std::string& path) override { return lab_->openKey(path); }
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string& key, const std::string& name) override {
        return lab_->queryValue(key, name);
    }
    std::vector<std::string> subkeys(const std::string& key) override { return lab_->subkeys(key); }
    uint32_t openPort(unsigned port) override { return lab_->openPort(port); }
    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override {
        // The picker is asked before the lab sees the request, so a request that runs short
        // changes nothing there. It is called once for each request, so it may keep a count.
        if (runsShort_(buffer, size))
            throw std::bad_alloc();
        return lab_->miniportControl(port, buffer, size);
    }

private:
    std::shared_ptr<emu::EmulatedMachine> lab_;
    Picker runsShort_;
};

TEST_F(Lab, CreationDeletesTheDisksItMadeWhenTheSystemRunsOutOfMemory) {
    readConfig();
    const size_t disksBefore = machine->controller(kPort0)->physDisks.size();
    int creations = 0;
    // Put in place after the configuration read, so that the read goes straight to the lab. The
    // scope wraps the same machine, whose disks are counted at the end.
    MachineScope shortOfMemory(std::make_shared<ShortOfMemory>(machine, [&](const uint8_t* buffer, uint32_t size) {
        // The size comes first, since a short buffer has no function byte to look at.
        const bool creation = size > wire::kFrame + 3 && buffer[wire::kFrame + 3] == kFunctionRaidAction &&
                              buffer[wire::kFrame] == kActionCreatePhysDisk;
        // Only disk creations are counted, because && stops before the increment for any other
        // request. Comparing with == lets the requests after the second creation through, among
        // them the ones that delete the first disk.
        return creation && ++creations == 2;
    }));
    const Ret failed = lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0);
    // The exception must not reach the caller. It is answered like a failure of the driver, -4
    // with the Windows error number, and the first disk is still deleted.
    EXPECT_EQ(failed.GetReturnCode(), -4);
    EXPECT_EQ(failed.GetIOCTLReturnCode(), 8);  // ERROR_NOT_ENOUGH_MEMORY
    EXPECT_EQ(machine->controller(kPort0)->physDisks.size(), disksBefore);
}

TEST_F(Lab, CreationFirstRemovesOrphanPhysicalDisks) {
    // A physical disk of no volume and no spare pool, left behind by a disk since removed.
    emu::PhysDisk orphan;
    // The number and the target differ, so the check by number below can't match a disk that
    // merely has the same target.
    orphan.num = 5;
    orphan.target = 6;
    machine->controller(kPort0)->physDisks.push_back(orphan);
    // The orphan is added before this read, so the tree that creation works from can hold it.
    readConfig();
    const Ret r = lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0);
    ASSERT_EQ(r.GetReturnCode(), 0) << r.GetAPIReturnCode();
    const std::vector<emu::PhysDisk>& left = machine->controller(kPort0)->physDisks;
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [](const emu::PhysDisk& p) { return p.num == 5; }));
    // The spare belongs to no volume either. Its spare pool is what sets it apart from an orphan,
    // and the removal has to respect that.
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const emu::PhysDisk& p) { return p.target == 2; }))
        << "the hot spare stays";
}

TEST_F(Lab, DeletionsShowInTheNextRead) {
    readConfig();
    // A volume can be removed through its logical drive or through its array; one controller is
    // used for each way.
    ASSERT_EQ(lib.deleteLogicalDrive(logical(0, 0)).GetReturnCode(), 0);
    EXPECT_EQ(machine->volume(kPort0, 0), nullptr);
    ASSERT_EQ(lib.deleteArray(array(1, 0)).GetReturnCode(), 0);
    EXPECT_EQ(machine->volume(kPort1, 0), nullptr);
    // The lookup still succeeds in the old tree, so the request goes out and the controller
    // refuses it with -5. After the next read the same kind of call fails in the lookup with -2.
    EXPECT_EQ(lib.deleteArray(array(1, 0)).GetReturnCode(), -5) << "the cached tree still names the volume";

    const Document doc = config();
    EXPECT_EQ(doc.childNames(controllerPath(0) + "/Config"), Names{});
    EXPECT_EQ(doc.childNames(controllerPath(1) + "/Config"), Names{});
    EXPECT_EQ(lib.deleteArray(array(0, 0)).GetReturnCode(), -2);
    EXPECT_EQ(lib.deleteLogicalDrive(device(0, 3)).GetReturnCode(), -2) << "a disk is not a logical drive";
}

TEST_P(LabOnFirmware, InitializeClearsTheFirstTwoSectorsOfTheVolume) {
    emu::Volume* volume = machine->volume(kPort0, 0);
    ASSERT_NE(volume, nullptr);
    // Sector 2 is filled as well, as the guard that shows where the clearing stops.
    for (uint32_t lba : {0u, 1u, 2u}) volume->sectors[lba].fill(0xA5);
    readConfig();
    ASSERT_EQ(lib.initializeLogicalDrive(logical(0, 0)).GetReturnCode(), 0);
    const emu::Sector zeros{};
    EXPECT_EQ(machine->sector(kPort0, 0, 0), zeros);
    EXPECT_EQ(machine->sector(kPort0, 0, 1), zeros);
    // The first byte past the cleared range still holds the fill value.
    EXPECT_EQ(machine->sector(kPort0, 0, 2)[0], 0xA5);
}

TEST_P(LabOnFirmware, IdentifyByModeAndKind) {
    readConfig();
    // What a mode does depends on the kind of object. For a disk, 0 switches on and 1 switches
    // off; for a logical drive, 1 switches on and 3 off; for a controller, 0 switches on and 4
    // off. The same mode 1 therefore has opposite effects on a disk and on a logical drive.
    auto identified = [&](int target) { return (machine->slotStatus(kPort0, target) & kSlotIdentify) != 0; };
    EXPECT_EQ(lib.identifyPhysicalDrive(device(0, 3), 0).GetReturnCode(), 0);
    EXPECT_TRUE(identified(3));
    EXPECT_EQ(lib.identifyPhysicalDrive(device(0, 3), 1).GetReturnCode(), 0);
    EXPECT_FALSE(identified(3)) << "mode 1 switches a drive off";

    EXPECT_EQ(lib.identifyPhysicalDrive(logical(0, 0), 1).GetReturnCode(), 0);
    // Targets 0 and 1 are the members of controller 0's mirror.
    EXPECT_TRUE(identified(0) && identified(1)) << "mode 1 switches a logical drive's disks on";
    EXPECT_EQ(lib.identifyPhysicalDrive(logical(0, 0), 3).GetReturnCode(), 0);
    EXPECT_FALSE(identified(0) || identified(1));

    EXPECT_EQ(lib.identifyPhysicalDrive(adapter(0), 0).GetReturnCode(), 0);
    // A controller stands for all its hard disks: the two members, the spare and the two disks
    // outside RAID.
    for (int target : {0, 1, 2, 3, 4}) EXPECT_TRUE(identified(target)) << target;
    EXPECT_EQ(lib.identifyPhysicalDrive(adapter(0), 4).GetReturnCode(), 0);
    for (int target : {0, 1, 2, 3, 4}) EXPECT_FALSE(identified(target)) << target;

    EXPECT_EQ(lib.identifyPhysicalDrive(device(0, 8), 0).GetReturnCode(), -2) << "an enclosure";
    EXPECT_EQ(lib.identifyPhysicalDrive(channel(0), 0).GetReturnCode(), -2);
    // The second controller has no enclosure support: nothing is sent.
    machine->clearRequestLog();
    // The disk exists, so this is -1 for an unsupported operation and not the -2 of the enclosure
    // above.
    EXPECT_EQ(lib.identifyPhysicalDrive(device(1, 3), 0).GetReturnCode(), -1);
}

TEST_F(Lab, IdentifyReportsAnUnreadableCapabilitiesPage) {
    readConfig();
    emu::Fault page2;
    page2.kind = emu::Fault::Kind::IocStatus;
    page2.function = 0x04;  // configuration page
    page2.pageType = 0x01;
    page2.pageNumber = 2;
    page2.iocStatus = 0x0022;
    // Added after the configuration read, so the failure can only come from a read of IOC page 2
    // that the identify operation makes itself.
    machine->addFault(page2);
    const Ret failed = lib.identifyPhysicalDrive(device(0, 3), 0);
    EXPECT_EQ(failed.GetReturnCode(), -5) << "a failure, not an unsupported operation";
    EXPECT_EQ(failed.getIOCStatus(), 0x0022);
}

TEST_F(Lab, IdentifyWithoutHardDrivesDoesNothing) {
    // Only the tape drive and the enclosure remain on controller 0's channel.
    for (emu::Device& d : machine->controller(kPort0)->devices) {
        if (d.kind == emu::DeviceKind::Disk)
            d.kind = emu::DeviceKind::Cdrom;
    }
    // The volumes and physical disks go as well, since the disks they were made of are no longer
    // there.
    machine->controller(kPort0)->volumes.clear();
    machine->controller(kPort0)->physDisks.clear();
    readConfig();
    // The controller is found, so this is not -2. The code -9 tells the caller that there was
    // nothing to act on.
    EXPECT_EQ(lib.identifyPhysicalDrive(adapter(0), 0).GetReturnCode(), -9);
}

TEST_P(LabOnFirmware, WriteCacheIsReadFromTheTreeAndSetOnTheDisk) {
    readConfig();
    const Ret on = lib.getHardDriveWriteCacheEnable(device(0, 0));
    EXPECT_EQ(on.GetReturnCode(), 0);
    // The setting comes back in the signed return value, apart from the return code: 4 for a cache
    // that is on and 0 for one that is off. Disk 4 answers 2, which creation does not count as on.
    EXPECT_EQ(on.GetSignedReturnValue(), 4);
    EXPECT_EQ(lib.getHardDriveWriteCacheEnable(device(0, 3)).GetSignedReturnValue(), 0);
    EXPECT_EQ(lib.getHardDriveWriteCacheEnable(device(0, 4)).GetSignedReturnValue(), 2);
    EXPECT_EQ(lib.getHardDriveWriteCacheEnable(device(0, 5)).GetReturnCode(), -2);

    ASSERT_EQ(lib.setHardDriveWriteCacheEnable(device(0, 3), true).GetReturnCode(), 0);
    // The disk changes at once while the tree keeps the old value, so a getter called straight
    // after the setter still answers 0.
    EXPECT_TRUE(machine->device(kPort0, 3)->writeCache);
    EXPECT_EQ(lib.getHardDriveWriteCacheEnable(device(0, 3)).GetSignedReturnValue(), 0) << "until the next read";
    readConfig();
    EXPECT_EQ(lib.getHardDriveWriteCacheEnable(device(0, 3)).GetSignedReturnValue(), 4);
    EXPECT_EQ(lib.setHardDriveWriteCacheEnable(device(0, 5), true).GetReturnCode(), -2) << "a tape drive";
    EXPECT_EQ(lib.setHardDriveWriteCacheEnable(device(0, 8), true).GetReturnCode(), -2) << "an enclosure";
}

TEST_F(Lab, StateTransitions) {
    readConfig();
    // Refused by the current state, or not a state at all.
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 0), 0).GetReturnCode(), -2) << "an online member";
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 3), 137).GetReturnCode(), -2) << "a disk outside RAID";
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 0), 133).GetReturnCode(), -2) << "a member";
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 2), 8).GetReturnCode(), -2) << "a hot spare";
    // 5 and -1 are no states that can be asked for, so the answer is -1. The refusals above name
    // real states that the disk can't go to from where it is, and answer -2.
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 3), 5).GetReturnCode(), -1);
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 3), -1).GetReturnCode(), -1);

    // The spare is released first, so that it does not take the failed member's place.
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 2), 129).GetReturnCode(), 0);
    // With no spare left the member stays failed. In the order reversed, the spare would take its
    // place and the states checked below would not come about.
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 1), 8).GetReturnCode(), 0);
    // The old tree still shows disk 2 as a spare, so the check passes and the controller itself
    // refuses the second release with -5.
    EXPECT_EQ(lib.setPhysicalDeviceState(device(0, 2), 129).GetReturnCode(), -5) << "the tree is not changed";
    // This read also refreshes the tree, and the two changes that follow are judged by the states
    // it finds.
    Document doc = config();
    EXPECT_EQ(doc.one(devicePath(0, 2)).at("state"), "129");
    EXPECT_EQ(doc.one(devicePath(0, 1)).at("state"), "8");

    // The failed member comes back online; a disk outside RAID becomes a spare.
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 1), 137).GetReturnCode(), 0);
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 3), 133).GetReturnCode(), 0);
    doc = config();
    EXPECT_EQ(doc.one(devicePath(0, 1)).at("state"), "137");
    EXPECT_EQ(doc.one(devicePath(0, 3)).at("state"), "133");
}

TEST_F(Lab, FailedSpareIsRemovedFromTheConfiguration) {
    // The hot spare of controller 0 fails: state 4, and removing it deletes its physical disk.
    for (emu::PhysDisk& p : machine->controller(kPort0)->physDisks) {
        if (p.target == 2)
            p.state = 3;
    }
    const Document doc = config();
    ASSERT_EQ(doc.one(devicePath(0, 2)).at("state"), "4");
    // State 0 removes a failed disk, while StateTransitions shows it refused for an online member.
    // The disk itself stays in the document, as 129, outside RAID.
    ASSERT_EQ(lib.setPhysicalDeviceState(device(0, 2), 0).GetReturnCode(), 0);
    EXPECT_EQ(config().one(devicePath(0, 2)).at("state"), "129");
}

TEST_F(Lab, AttendanceModeShowsInTheNextRead) {
    readConfig();
    // The controllers get opposite values, so a change that reached the wrong one would show.
    ASSERT_EQ(lib.setAttendanceMode(adapter(0), false).GetReturnCode(), 0);
    ASSERT_EQ(lib.setAttendanceMode(adapter(1), true).GetReturnCode(), 0);
    const Document doc = config();
    EXPECT_EQ(doc.one(controllerPath(0)).at("unattended"), "false");
    EXPECT_EQ(doc.one(controllerPath(1)).at("unattended"), "true");
}

TEST_F(Lab, AttendanceModeReportsAFailedPage) {
    readConfig();
    emu::Fault page;
    // A failure of the driver call answers -4 and carries the system's error number, unlike an IOC
    // status, which answers -5. The fault is added after the read, so it meets only the requests
    // of the operation.
    page.kind = emu::Fault::Kind::DriverError;
    page.port = kPort0;
    page.error = 31;
    machine->addFault(page);
    const Ret failed = lib.setAttendanceMode(adapter(0), true);
    EXPECT_EQ(failed.GetReturnCode(), -4);
    EXPECT_EQ(failed.GetIOCTLReturnCode(), 31);
}

TEST_F(Lab, EventsAreDeliveredAsTheLogText) {
    readConfig();
    std::string events;
    ASSERT_EQ(lib.getEvents(adapter(0), events).GetReturnCode(), 0);
    // rfind with position 0 looks only at the start of the text, so this checks that the log
    // begins with the tag.
    EXPECT_EQ(events.rfind("<EventLog QueueOverrun=", 0), 0u) << events;
    EXPECT_NE(events.find("</EventLog>"), std::string::npos);

    std::string again;
    machine->raiseEvent(kPort0, 0x06, {});
    ASSERT_EQ(lib.getEvents(adapter(0), again).GetReturnCode(), 0);
    // The string is the text of a log with no entries, so anything longer holds at least one
    // event.
    EXPECT_GT(again.size(), std::string("<EventLog QueueOverrun=\" false\"> </EventLog>").size()) << again;
    EXPECT_EQ(lib.getEvents(channel(0), again).GetReturnCode(), -2);
}

// An event log the driver cannot hand over answers its failure, with the log's head and end;
// a failure once is absorbed by a retry.
TEST_F(Lab, EventsThatCannotBeReadAnswerTheDriversError) {
    readConfig();
    for (uint32_t function : {10u, 12u}) {
        SCOPED_TRACE(function);
        // Each pass raises an event of its own, so there is something to fetch whichever of the
        // two driver functions fails.
        machine->raiseEvent(kPort0, 0x06, {});
        emu::Fault fault;
        fault.kind = emu::Fault::Kind::DriverError;
        fault.port = kPort0;
        fault.driverFunction = function;
        // With 0 the fault is not tied to one request, so the retries meet it as well. The value 1
        // further down hits the first request only.
        fault.nth = 0;
        fault.error = 1117;
        machine->addFault(fault);
        std::string events;
        const Ret failed = lib.getEvents(adapter(0), events);
        EXPECT_EQ(failed.GetReturnCode(), -4);
        EXPECT_EQ(failed.GetIOCTLReturnCode(), 1117);
        // The text is complete even on failure, so a caller can parse it. The overrun flag is
        // \"true\" because events may have been lost, and the space before the word belongs to the
        // format.
        EXPECT_EQ(events, "<EventLog QueueOverrun=\" true\"> </EventLog>");
        // Otherwise the fault on function 10 would still act in the pass for function 12.
        machine->clearFaults();
    }
    machine->raiseEvent(kPort0, 0x06, {});
    emu::Fault once;
    once.kind = emu::Fault::Kind::DriverError;
    once.port = kPort0;
    once.driverFunction = 12u;
    once.nth = 1;
    once.error = 1117;
    machine->addFault(once);
    std::string events;
    EXPECT_EQ(lib.getEvents(adapter(0), events).GetReturnCode(), 0);
    // The event raised before the failed request is still delivered, so the retry loses nothing.
    EXPECT_NE(events.find("<Rescan  "), std::string::npos) << events;
}

TEST_F(Lab, ProgressFollowsTheResyncOnTheClock) {
    // The resync moves only when the test advances the clock, so the library's percentage and the
    // one computed here describe the same moment.
    machine->useManualClock();
    readConfig();
    Progress idle;
    ASSERT_EQ(lib.getControllerProgress(adapter(0), idle).GetReturnCode(), 0);
    // A controller with nothing under way names drive 0 at 100 percent, with type and status 0.
    EXPECT_EQ(idle.getLogicalDrive(), 0);
    EXPECT_EQ(idle.getPercent(), 100);
    EXPECT_EQ(idle.getType(), 0);
    EXPECT_EQ(idle.getStatus(), 0);

    const emu::Volume* volume = machine->volume(kPort1, 0);
    ASSERT_NE(volume, nullptr);
    // The share done, cut to a whole number: 1 left of 3 gives 66. It reads the volume at each
    // call, so it follows the clock.
    auto expected = [&] {
        return static_cast<int32_t>(
            (1.0 - static_cast<double>(volume->resyncRemaining) / static_cast<double>(volume->resyncTotal)) * 100.0);
    };
    Progress resync;
    ASSERT_EQ(lib.getControllerProgress(adapter(1), resync).GetReturnCode(), 0);
    EXPECT_EQ(resync.getLogicalDrive(), 0);
    EXPECT_EQ(resync.getType(), 15);
    EXPECT_EQ(resync.getStatus(), 48);
    EXPECT_EQ(resync.getPercent(), expected());
    const int32_t before = resync.getPercent();

    // No configuration read follows, here or after the next step: progress is asked of the
    // controller each time and not taken from the tree.
    machine->advanceClock(60 * 1000);
    ASSERT_EQ(lib.getControllerProgress(adapter(1), resync).GetReturnCode(), 0);
    EXPECT_GT(resync.getPercent(), before);
    EXPECT_EQ(resync.getPercent(), expected());

    machine->advanceClock(3600 * 1000);
    ASSERT_EQ(lib.getControllerProgress(adapter(1), resync).GetReturnCode(), 0);
    // The finished resync looks the same as the idle controller above, 100 percent and type 0.
    EXPECT_EQ(resync.getPercent(), 100);
    EXPECT_EQ(resync.getType(), 0);
    EXPECT_EQ(lib.getControllerProgress(device(1, 0), resync).GetReturnCode(), -2);
}

// Controller 0 holds its optimal mirror (logical drive 0) and a new mirror in resync (1): the
// controller reports the one under way, and each logical drive reports its own.
TEST_F(Lab, ProgressNamesTheVolumeUnderWayAndEachDriveItsOwn) {
    machine->useManualClock();
    readConfig();
    ASSERT_EQ(lib.createLogicalDrive(adapter(0), 1, disks(0, {3, 4}), 1000, 0).GetReturnCode(), 0);
    // The lookup of logical drive 1 below needs a tree that was read after the creation.
    readConfig();
    Progress controller;
    ASSERT_EQ(lib.getControllerProgress(adapter(0), controller).GetReturnCode(), 0);
    // The optimal drive 0 comes first, but the controller answers for the drive that is in resync.
    EXPECT_EQ(controller.getLogicalDrive(), 1);
    EXPECT_EQ(controller.getType(), 15);
    EXPECT_EQ(controller.getStatus(), 48);

    Progress first;
    ASSERT_EQ(lib.getLogicalDriveProgress(logical(0, 0), first).GetReturnCode(), 0);
    EXPECT_EQ(first.getLogicalDrive(), 0);
    EXPECT_EQ(first.getPercent(), 100);
    EXPECT_EQ(first.getType(), 0);
    Progress second;
    ASSERT_EQ(lib.getLogicalDriveProgress(logical(0, 1), second).GetReturnCode(), 0);
    EXPECT_EQ(second.getLogicalDrive(), 1);
    EXPECT_EQ(second.getType(), 15);
    EXPECT_EQ(second.getStatus(), 48);
    // The clock stands still between the two calls, so the percentages have to be equal and not
    // merely close.
    EXPECT_EQ(second.getPercent(), controller.getPercent());

    // Once the resync is done the controller names its first active volume again.
    machine->advanceClock(24 * 3600 * 1000);
    ASSERT_EQ(lib.getControllerProgress(adapter(0), controller).GetReturnCode(), 0);
    EXPECT_EQ(controller.getLogicalDrive(), 0);
    EXPECT_EQ(controller.getPercent(), 100);

    // Three objects that exist but are no logical drives, and a logical drive number that the
    // controller does not have.
    for (const Addr& notADrive : {adapter(0), array(0, 0), device(0, 0), logical(0, 7)})
        EXPECT_EQ(lib.getLogicalDriveProgress(notADrive, second).GetReturnCode(), -2);
}

TEST_F(Lab, ProgressWithoutIndicatorIsAFailure) {
    readConfig();
    emu::Fault indicator;
    indicator.kind = emu::Fault::Kind::IocStatus;
    indicator.function = kFunctionRaidAction;
    // The fault names no port, so it would hit either controller. Controller 1 is asked because
    // its volume is the one in resync.
    indicator.action = 0x01;  // progress indicator
    indicator.iocStatus = 0x0007;
    machine->addFault(indicator);
    Progress progress;
    // A value that differs from a fresh object's, so that an operation that resets or fills the
    // object before it fails is caught below.
    progress.setPercent(33);
    const Ret failed = lib.getControllerProgress(adapter(1), progress);
    EXPECT_EQ(failed.GetReturnCode(), -5);
    EXPECT_EQ(failed.getIOCStatus(), 0x0007);
    // The whole object is compared with a fresh one that holds the same 33, so a change to any
    // compared field counts.
    EXPECT_EQ(progress, [] {
        Progress untouched;
        untouched.setPercent(33);
        return untouched;
    }());
}

TEST_F(Lab, ChannelSettingsChangeNothing) {
    readConfig();
    // Has to start before the two calls, since their output on stderr is the only trace they
    // leave.
    kelpra::test::captureStderr();
    EXPECT_EQ(lib.setAdapterChannelInitID(channel(0), 3).GetReturnCode(), 0);
    EXPECT_EQ(lib.setDeviceTransferSpeed(channel(0), 80).GetReturnCode(), 0);
    // Both calls answer 0 although they only print their names. The text is compared exactly, so
    // the order and the line ends count.
    EXPECT_EQ(kelpra::test::capturedStderr(),
              "IRSCSIChannel::setInitiatorID()\nIRSCSIChannel::setTransferSpeed()\n");
    // The initiator was asked to become 3 and is still 7 after a new read, so return code 0 does
    // not mean that the setting was applied.
    EXPECT_EQ(config().one(controllerPath(0) + "/Channel").at("initiatorID"), "7");
    EXPECT_EQ(lib.setAdapterChannelInitID(adapter(0), 3).GetReturnCode(), -2);
}

}  // namespace
