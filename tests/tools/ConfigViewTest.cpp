// The configuration document as the tool reads it, from small documents in the writer's form.
#include <gtest/gtest.h>

#include <string>

#include "tools/view/ConfigView.h"

namespace kelpra::tool {
namespace {

// One controller: a mirror of 0 and 1, a hot spare, a free disk, a replaced member, a tape
// and an enclosure; attributes as the writer spaces them.
const std::string kDocument = R"(<System>
<Controller controllerID ="1" controllerType ="32" controllerStatus ="5" biosVersion ="5.09.00.00" firmwareVersion ="1.03.30.00" driverVersion ="1.09.05" physicalSlot ="255" unattended ="false" maxLogicalDrives ="2" maxArrays ="2" maxSpannedArrays ="0" maxChannels ="1" maxID ="15" maxDevicesPerArray ="6" maxControllers ="4" ioUnitUniqueID ="0fedcba987654321" maxConfiguredDrives ="6">
<Channel channelID ="0" type ="scsi" initiatorID ="7" transferSpeed ="-1">
<HardDrive deviceID ="0" deviceType ="0" vendor ="VEXA    " model ="VX18LP        " serialNumber ="2HT0C001" firmwareLevel ="0100" fruNumber ="FRU-18LP-03 " state ="137" size ="17501" pfaError ="false" writeCacheEnable ="4" writeCacheEnableSupported ="true" selfTestSupported ="false" OSPartition ="false" GPTPartition ="false" physDiskNum ="0"/>
<HardDrive deviceID ="1" deviceType ="0" vendor ="VEXA" model ="VX18LP" serialNumber ="" firmwareLevel ="" fruNumber ="" state ="8" size ="17501" pfaError ="true" writeCacheEnable ="2" writeCacheEnableSupported ="false" selfTestSupported ="false" OSPartition ="false" GPTPartition ="true" physDiskNum ="1"/>
<HardDrive deviceID ="2" deviceType ="0" vendor ="" model ="" serialNumber ="" firmwareLevel ="" fruNumber ="" state ="133" size ="17501" pfaError ="false" writeCacheEnable ="0" writeCacheEnableSupported ="true" selfTestSupported ="false" OSPartition ="false" GPTPartition ="false" physDiskNum ="2"/>
<HardDrive deviceID ="3" deviceType ="0" vendor ="" model ="" serialNumber ="" firmwareLevel ="" fruNumber ="" state ="129" size ="35003" pfaError ="false" writeCacheEnable ="0" writeCacheEnableSupported ="true" selfTestSupported ="false" OSPartition ="true" GPTPartition ="false" physDiskNum ="255"/>
<HardDrive deviceID ="4" deviceType ="0" vendor ="" model ="" serialNumber ="" firmwareLevel ="" fruNumber ="" state ="8" size ="17501" pfaError ="false" writeCacheEnable ="0" writeCacheEnableSupported ="true" selfTestSupported ="false" OSPartition ="false" GPTPartition ="false" physDiskNum ="3"/>
<TapeDrive deviceID ="9" deviceType ="1" vendor ="VEXA    " model ="VXT-400       " serialNumber ="" firmwareLevel ="2.10" fruNumber ="" state ="0" scsiStatus ="8"/>
<Enclosure deviceID ="8" deviceType ="3" vendor ="VEXA    " model ="VXSEP         " serialNumber ="" firmwareLevel ="1.00" fruNumber ="" state ="1" safteDataValid ="false"/>
</Channel>
<AdapterFeatures featRaid0 ="0" featRaid1 ="1" featRaid1E ="1"/>
<Config configID ="0">
<Array arrayID ="1" size ="17501" freeSpace ="0" nestedLevel ="1" stripeSize ="0">
<LogicalDrive logicalDriveID ="1" state ="4" raidLevel ="1" dataSpace ="17501" paritySpace ="17501" blockedAccess ="true" writeCacheMode ="1" lastDriveInArray ="true">
<Chunk channelID ="0" deviceID ="0" startSector ="0" numSectors ="-1" reserved ="1"/>
<Chunk channelID ="0" deviceID ="1" startSector ="0" numSectors ="35843670" reserved ="2"/>
</LogicalDrive>
</Array>
<Array arrayID ="0" size ="0" freeSpace ="0" nestedLevel ="1" stripeSize ="0">
</Array>
</Config>
</Controller>
</System>
)";

// A failed parse is recorded here and an empty view returned, so the calling test goes on to its
// own checks instead of reading an empty optional.
ConfigView parsed(const std::string& document) {
    std::string error;
    std::optional<ConfigView> view = parseConfigView(document, error);
    EXPECT_TRUE(view) << error;
    return view ? *view : ConfigView();
}

TEST(ConfigView, ReadsControllerValuesRawAndDecoded) {
    // The view needs a name of its own because c below is a reference into it.
    const ConfigView view = parsed(kDocument);
    // This has to stop the test on a wrong count, since the next line indexes the vector.
    ASSERT_EQ(view.controllers.size(), 1u);
    const ControllerView& c = view.controllers[0];
    EXPECT_EQ(c.id, 1);
    EXPECT_EQ(c.type, 32);
    // The name carries the type in hex: 32 prints as 0x0020.
    EXPECT_EQ(c.typeName(), "IR (PCI 0x0020)");
    EXPECT_EQ(c.statusName(), "config invalid");
    EXPECT_EQ(c.attendanceName(), "attended");
    // Versions stay text, so leading zeros as in "03" survive.
    EXPECT_EQ(c.firmwareVersion, "1.03.30.00");
    EXPECT_EQ(c.maxDevicesPerArray, 6);
    EXPECT_EQ(c.ioUnitUniqueID, "0fedcba987654321");
    EXPECT_TRUE(!c.raid0 && c.raid1 && c.raid1E);
    ASSERT_EQ(c.channels.size(), 1u);
    // A channel's address is the controller's id and then the channel's: controllerID 1 and
    // channelID 0 give "1:0".
    EXPECT_EQ(c.channels[0].address(), "1:0");
    EXPECT_EQ(c.channels[0].transferSpeed, -1);
    // Every attribute, in document order, for `show`.
    ASSERT_EQ(c.attributes.size(), 17u);
    // Values are kept as strings beside the names, and the first and last entries pin the order at
    // both ends.
    EXPECT_EQ(c.attributes.front(), (std::pair<std::string, std::string>("controllerID", "1")));
    EXPECT_EQ(c.attributes.back().first, "maxConfiguredDrives");
}

TEST(ConfigView, ReadsDevicesWithTheirPaddingRemoved) {
    // The controller is copied out because parsed returns a temporary; a reference to its element
    // would dangle after this line. at(0) throws if the parse gave no controller, which fails the
    // test.
    const ControllerView c = parsed(kDocument).controllers.at(0);
    ASSERT_EQ(c.disks.size(), 5u);
    const DiskView& first = c.disks[0];
    // Controller, channel and device make up the address, so it differs from physDiskNum, which is
    // a field of its own.
    EXPECT_EQ(first.address(), "1:0:0");
    // The document pads this vendor to eight characters; the typed field drops the trailing
    // spaces, while the attribute checked further down keeps them.
    EXPECT_EQ(first.vendor, "VEXA");
    EXPECT_EQ(first.model, "VX18LP");
    EXPECT_EQ(first.fruNumber, "FRU-18LP-03");
    EXPECT_EQ(first.stateName(), "online");
    // This disk has writeCacheEnable 4 and writeCacheEnableSupported true, so the number is
    // decoded.
    EXPECT_EQ(first.writeCacheName(), "on");
    // The raw text stays in the attribute list.
    EXPECT_EQ(first.attributes[2], (std::pair<std::string, std::string>("vendor", "VEXA    ")));
    EXPECT_TRUE(c.disks[1].pfaError);
    EXPECT_TRUE(c.disks[1].gptPartition);
    // Here writeCacheEnableSupported is false, and the name is "fixed" although writeCacheEnable
    // holds 2. The supported flag has to be looked at along with the number.
    EXPECT_EQ(c.disks[1].writeCacheName(), "fixed");
    ASSERT_EQ(c.tapes.size(), 1u);
    EXPECT_EQ(c.tapes[0].scsiStatus, 8);
    // Tapes and enclosures go into lists of their own but share the channel's numbering, so a
    // tape's address is built like a disk's.
    EXPECT_EQ(c.tapes[0].address(), "1:0:9");
    ASSERT_EQ(c.enclosures.size(), 1u);
    EXPECT_EQ(c.enclosures[0].stateName(), "enclosure");
}

TEST(ConfigView, ReadsVolumesWithMembersAndEmptyArrays) {
    const ControllerView c = parsed(kDocument).controllers.at(0);
    // Volumes follow the document and are not sorted by id: array 1 stands first there, so it is
    // volumes[0] and array 0 is volumes[1].
    ASSERT_EQ(c.volumes.size(), 2u);
    const VolumeView& mirror = c.volumes[0];
    // The parts are controller, array and logical drive, all 1 here, parted by slashes where
    // devices have colons.
    EXPECT_EQ(mirror.address(), "1/1/1");
    EXPECT_EQ(mirror.levelName(), "RAID 1");
    EXPECT_EQ(mirror.stateName(), "degraded");
    // Each word comes from one attribute: blockedAccess "true" gives "blocked" and writeCacheMode
    // "1" gives "write cache". The order is part of what is checked.
    EXPECT_EQ(mirror.flagWords(), (std::vector<std::string>{"blocked", "write cache"}));
    ASSERT_EQ(mirror.members.size(), 2u);
    // Counts print as the signed decimal of their 32 bits.
    EXPECT_EQ(mirror.members[0].numSectors, 0xFFFFFFFFu);
    EXPECT_EQ(mirror.members[1].reserved, 2);
    // An Array without a LogicalDrive still becomes a view. Its address stops after the array,
    // "1/0", and its state reads "empty" since there is no drive state to decode.
    const VolumeView& empty = c.volumes[1];
    EXPECT_FALSE(empty.hasLogicalDrive());
    EXPECT_EQ(empty.address(), "1/0");
    EXPECT_EQ(empty.stateName(), "empty");
}

// The state alone doesn't settle the role. Disks 1 and 4 both have state 8, but a Chunk names
// device 1, which makes it a member, while no Chunk names device 4, which makes it a left-over.
// Disks 2 and 3 are in no Chunk either and differ by their states, 133 and 129.
TEST(ConfigView, GivesEachDiskItsRole) {
    const ControllerView c = parsed(kDocument).controllers.at(0);
    const DiskRole expected[] = {DiskRole::kMember, DiskRole::kMember, DiskRole::kHotSpare, DiskRole::kFree,
                                 DiskRole::kLeftOver};
    // The loop runs over the disks of kDocument, so the array above needs one role for each of
    // them, in document order; a disk added there needs a role here.
    for (size_t i = 0; i < c.disks.size(); ++i) EXPECT_EQ(diskRole(c, c.disks[i]), expected[i]) << i;
    // volumeOf returns a pointer into the controller it was given, so addresses are compared and
    // the result is good only as long as c lives.
    EXPECT_EQ(volumeOf(c, c.disks[1]), &c.volumes[0]);
    ASSERT_EQ(c.hotSpares().size(), 1u);
    // The spares are pointers as well, and the document's only one is device 2.
    EXPECT_EQ(c.hotSpares()[0]->device, 2);
}

TEST(ConfigView, ControllersBelowTheCountWithoutAnElementAreSilent) {
    ConfigView view = parsed(kDocument);
    EXPECT_TRUE(view.silentControllers().empty());  // no count read yet
    // A count of 3 covers ids 0, 1 and 2. The document has an element for 1 only, which leaves 0
    // and 2 silent.
    view.registryCount = 3;
    EXPECT_EQ(view.silentControllers(), (std::vector<int32_t>{0, 2}));
    // The lookup goes by controller id, not by position: controller 1 is at index 0, and asking
    // for 0 finds nothing.
    EXPECT_NE(view.findController(1), nullptr);
    EXPECT_EQ(view.findController(0), nullptr);
}

// Each case breaks one thing, and the error has to name the element and attribute at fault, with
// the controller, channel or array around it where known.
TEST(ConfigView, RefusesDocumentsThatDoNotHoldWhatTheyShould) {
    struct Case {
        std::string document;
        std::string error;
    };
    // A complete start tag, left open so that a case can add its children and the end tag. With
    // all the controller's attributes in order, the child's bad value is the one left to be
    // refused.
    const std::string controller =
        R"(<Controller controllerID ="0" controllerType ="48" controllerStatus ="0" biosVersion ="" firmwareVersion ="" driverVersion ="" physicalSlot ="255" unattended ="true" maxLogicalDrives ="2" maxArrays ="2" maxSpannedArrays ="0" maxChannels ="1" maxID ="15" maxDevicesPerArray ="6" maxControllers ="4" ioUnitUniqueID ="" maxConfiguredDrives ="6">)";
    // Values are read strictly. 4294967296 is 2 to the 32nd, one more than 32 bits hold; " 0" is
    // refused for its leading space; and "1" is no boolean, since only the words true and false
    // count.
    const Case cases[] = {
        {"<System>", "does not parse as XML"},
        {"<EventLog/>", "no System element"},
        {"<System><Controller controllerID =\"x\"/></System>", "Controller attribute controllerID is not a 32-bit number: 'x'"},
        {"<System><Controller controllerID =\"0\"/></System>", "Controller 0 has no attribute controllerType"},
        {"<System>" + controller + R"(<Config><Array arrayID ="0" size ="4294967296" freeSpace ="0" nestedLevel ="1" stripeSize ="0"/></Config></Controller></System>)",
         "Array of Controller 0 attribute size is not a 32-bit number"},
        {"<System>" + controller + R"(<Channel channelID ="0" type ="scsi" initiatorID ="7" transferSpeed ="-1"><TapeDrive deviceID ="5" deviceType ="1" vendor ="" model ="" serialNumber ="" firmwareLevel ="" fruNumber ="" state ="0" scsiStatus =" 0"/></Channel></Controller></System>)",
         "TapeDrive on 0:0 attribute scsiStatus is not a 32-bit number"},
        {"<System>" + controller + R"(<Config><Array arrayID ="0" size ="1" freeSpace ="0" nestedLevel ="1" stripeSize ="0"><LogicalDrive logicalDriveID ="0" state ="3" raidLevel ="1" dataSpace ="1" paritySpace ="1" blockedAccess ="1" writeCacheMode ="0" lastDriveInArray ="true"/></Array></Config></Controller></System>)",
         "LogicalDrive of array 0/0 attribute blockedAccess is neither true nor false"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseConfigView(c.document, error)) << c.document;
        // Only a part of the error is looked for, so a case may leave out the end of the text,
        // such as the quoted value.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ConfigView, SizesInDecimalAndBinaryUnits) {
    // The argument counts units of 1,048,576 bytes. 35003 of them are 36,703,305,728 bytes:
    // divided by 10^9 that is 36.7, and 35003 / 1024 is 34.2.
    EXPECT_EQ(sizeText(35003), "36.7 GB (34.2 GiB)");
    EXPECT_EQ(sizeText(0), "0.0 GB (0.0 GiB)");
}

}  // namespace
}  // namespace kelpra::tool
