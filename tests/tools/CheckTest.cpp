// The check's conditions on configuration documents that the emulated lab does not easily
// give: members missing from the channel or from the volume, a controller whose RAID
// configuration is not valid, a rebuild the progress does not name, failed spares.
#include <gtest/gtest.h>

#include "tools/monitor/Check.h"

namespace kelpra::tool {
namespace {

// Builds small configuration documents as text, parses them and compares the check's overall state
// and status line with what is expected. Disk elements go into the channel and chunk elements into
// a volume, and one wrapper joins both under a single controller. The two lists are independent
// strings, so a case can make them disagree. A table of such documents drives one parameterized
// test; a separate test keeps the document healthy and varies how many controllers are registered.
std::string disk(int device, int state, int physDiskNum = 255, bool pfa = false) {
    return "<HardDrive deviceID =\"" + std::to_string(device) +
           "\" deviceType =\"0\" vendor =\"VEXA    \" model =\"VX36LP\" serialNumber =\"S\" firmwareLevel =\"0100\" "
           "fruNumber =\"\" state =\"" +
           std::to_string(state) + "\" size =\"2048\" pfaError =\"" + (pfa ? "true" : "false") +
           "\" writeCacheEnable =\"0\" writeCacheEnableSupported =\"true\" selfTestSupported =\"false\" "
           "OSPartition =\"false\" GPTPartition =\"false\" physDiskNum =\"" +
           std::to_string(physDiskNum) + "\"/>\n";
}

// A chunk refers to its disk by channel and device number alone, and nothing here checks that the
// disk was written too. chunk(1) without disk(1, ...) is how a case gets "member 0:0:1 missing".
std::string chunk(int device) {
    return "<Chunk channelID =\"0\" deviceID =\"" + std::to_string(device) +
           "\" startSector =\"0\" numSectors =\"4194305\" reserved =\"1\"/>\n";
}

// Both IDs are fixed at 0, so the check names the volume 0/0 and a document has room for one such
// volume. The state is written as given, not derived from the chunks: state 3 with too few chunks
// is a valid input here.
std::string volume(int state, int raidLevel, const std::string& chunks) {
    return "<Array arrayID =\"0\" size =\"2048\" freeSpace =\"0\" nestedLevel =\"1\" stripeSize =\"0\">\n"
           "<LogicalDrive logicalDriveID =\"0\" state =\"" +
           std::to_string(state) + "\" raidLevel =\"" + std::to_string(raidLevel) +
           "\" dataSpace =\"2048\" paritySpace =\"2048\" blockedAccess =\"false\" writeCacheMode =\"0\" "
           "lastDriveInArray =\"true\">\n" +
           chunks + "</LogicalDrive>\n</Array>\n";
}

// Empty `volumes` leaves a Config element with no arrays, which the "no_volume" case uses. The
// controller is number 0, the first part of names such as 0:0:2.
std::string document(const std::string& disks, const std::string& volumes, int controllerStatus = 0) {
    return "<System>\n<Controller controllerID =\"0\" controllerType =\"48\" controllerStatus =\"" +
           std::to_string(controllerStatus) +
           "\" biosVersion =\"5.16.00.00\" firmwareVersion =\"1.03.37.00\" driverVersion =\"1.09.05\" "
           "physicalSlot =\"255\" unattended =\"true\" maxLogicalDrives =\"2\" maxArrays =\"2\" maxSpannedArrays "
           "=\"0\" maxChannels =\"1\" maxID =\"15\" maxDevicesPerArray =\"6\" maxControllers =\"4\" ioUnitUniqueID "
           "=\"0000000000000000\" maxConfiguredDrives =\"6\">\n"
           "<Channel channelID =\"0\" type =\"scsi\" initiatorID =\"7\" transferSpeed =\"-1\">\n" +
           disks +
           "</Channel>\n<AdapterFeatures featRaid0 =\"1\" featRaid1 =\"1\" featRaid1E =\"1\"/>\n<Config configID "
           "=\"0\">\n" +
           volumes + "</Config>\n</Controller>\n</System>\n";
}

struct DocumentCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string document;
    CheckState state;
    std::string line;  // without the performance data
};

class CheckOfDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(CheckOfDocument, FindsTheCondition) {
    std::string error;
    // A document that does not parse gives an empty view; the assertion stops the test before the
    // view is dereferenced and prints the parser's error.
    std::optional<ConfigView> view = parseConfigView(GetParam().document, error);
    ASSERT_TRUE(view) << error;
    // The document shows one controller, so a count of 1 leaves none that is registered but
    // silent. With 3, controllers 1 and 2 would be reported as not answering.
    view->registryCount = 1;
    const CheckReport report = evaluateCheck(*view, CheckThresholds());
    EXPECT_EQ(overallState(report), GetParam().state);
    const std::string line = statusLine(report);
    // Cuts the line before the " |" that starts the performance data. If there is no such
    // separator, find gives npos and the whole line is compared.
    EXPECT_EQ(line.substr(0, line.find(" |")), GetParam().line);
}

// Two members that the check takes as online, with physical disk numbers equal to their device
// numbers. Cases append a further disk to it or give it a volume with a different state, level or
// chunks.
const std::string kMirror = disk(0, 137, 0) + disk(1, 137, 1);

// The volume's reported state alone does not decide the result. Level 11 with two chunks is
// critical although its state is 3 (optimal), because 2 of 3 members are there; level 1 in state 4
// with both members online is only a warning.
INSTANTIATE_TEST_SUITE_P(
    Conditions, CheckOfDocument,
    ::testing::Values(
        DocumentCase{"optimal", document(kMirror, volume(3, 1, chunk(0) + chunk(1))), CheckState::kOk,
                     "KELPRA OK - 1 controller, 1 volume, 2 disks"},
        // The member's chunk names a disk the channel does not show.
        DocumentCase{"member_missing_from_channel", document(disk(0, 137, 0), volume(4, 1, chunk(0) + chunk(1))),
                     CheckState::kCritical, "KELPRA CRITICAL - volume 0/0 degraded (member 0:0:1 missing)"},
        // The member's physical disk page could not be read, so it has no chunk at all.
        DocumentCase{"mirror_with_one_chunk", document(kMirror, volume(4, 1, chunk(0))), CheckState::kCritical,
                     "KELPRA CRITICAL - volume 0/0 degraded (1 of 2 members)"},
        // A RAID disk of no volume beside a whole mirror: left over by a creation that stopped.
        DocumentCase{"left_over_raid_disk", document(kMirror + disk(2, 137, 2), volume(3, 1, chunk(0) + chunk(1))),
                     CheckState::kWarning,
                     "KELPRA WARNING - disk 0:0:2 is a RAID disk of no volume (left over); set-state 0:0:2 fail, then "
                     "remove, frees it"},
        DocumentCase{"raid1e_with_two_chunks", document(kMirror, volume(3, 11, chunk(0) + chunk(1))),
                     CheckState::kCritical, "KELPRA CRITICAL - volume 0/0 optimal (2 of 3 members)"},
        DocumentCase{"rebuild_without_progress", document(kMirror, volume(4, 1, chunk(0) + chunk(1))),
                     CheckState::kWarning, "KELPRA WARNING - volume 0/0 degraded, members online"},
        DocumentCase{"config_not_valid", document(kMirror, volume(3, 1, chunk(0) + chunk(1)), 5), CheckState::kCritical,
                     "KELPRA CRITICAL - controller 0 reports its RAID configuration not valid (config invalid)"},
        DocumentCase{"failed_hot_spare", document(kMirror + disk(2, 4, 2), volume(3, 1, chunk(0) + chunk(1))),
                     CheckState::kWarning, "KELPRA WARNING - hot spare 0:0:2 failed"},
        DocumentCase{"member_left_over", document(kMirror + disk(3, 8, 3), volume(3, 1, chunk(0) + chunk(1))),
                     CheckState::kWarning,
                     "KELPRA WARNING - disk 0:0:3 failed or not answering (left out of its volume)"},
        DocumentCase{"smart_trip_of_a_member",
                     document(disk(0, 137, 0, true) + disk(1, 137, 1), volume(3, 1, chunk(0) + chunk(1))),
                     CheckState::kWarning, "KELPRA WARNING - disk 0:0:0 predicts a failure (SMART)"},
        DocumentCase{"no_volume", document(disk(0, 129), ""), CheckState::kOk,
                     "KELPRA OK - 1 controller, 0 volumes, 1 disk"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CheckOfView, ListedControllersWithoutElementsFollowTheirOption) {
    std::string error;
    std::optional<ConfigView> view = parseConfigView(document(kMirror, volume(3, 1, chunk(0) + chunk(1))), error);
    ASSERT_TRUE(view) << error;
    // Controller 0 is in the document, so a count of 3 leaves numbers 1 and 2 without an element.
    view->registryCount = 3;
    CheckThresholds thresholds;
    // The first 62 characters end just after "controller 2 did", so the literal and the length
    // must change together.
    EXPECT_EQ(statusLine(evaluateCheck(*view, thresholds)).substr(0, 62),
              "KELPRA UNKNOWN - controller 1 did not answer; controller 2 did");
    // The same view is evaluated again with only this option changed. The mirror is whole and
    // gives no finding of its own, so the overall state follows the option alone.
    thresholds.unreachable = CheckState::kOk;
    EXPECT_EQ(overallState(evaluateCheck(*view, thresholds)), CheckState::kOk);
}

}  // namespace
}  // namespace kelpra::tool
