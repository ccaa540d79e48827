// What a followed event becomes for the administrator's program and for syslog: the
// variables, the failure words, and the message's severity judged by the state read after it.
#include <gtest/gtest.h>

#include "tools/handoff/EventHooks.h"
#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

// One parsed record of the library's event log.
EventView eventFrom(const std::string& element) {
    // Filled in by the parser when it refuses the text, and printed by the check below.
    std::string error;
    // The element is wrapped in a log of its own, so a test writes just the record it is about and
    // the real parser does the rest.
    const std::optional<EventLogView> log =
        parseEventLog(R"(<EventLog QueueOverrun=" false"> )" + element + " </EventLog>", error);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns one.
    EXPECT_TRUE(log && log->events.size() == 1) << error;
    // After a failed parse the caller gets an empty event, so the test goes on to report its
    // mismatch instead of reading the front of an empty list.
    return log && !log->events.empty() ? log->events.front() : EventView{};
}

// The volume is always target 0 on bus 0, the one controllerNow() makes. Cases about a disk pass
// its physical disk number; those about the volume alone pass 255, which matches no disk there.
std::string raidEvent(int reason, int physDisk) {
    return R"(<RaidStatusChange  EventContext="7" VolumeTargetID="0" VolumeBus="0" ReasonCode=")" +
           std::to_string(reason) + R"(" PhysDiskNum=")" + std::to_string(physDisk) + R"(" ASC="0" ASCQ="0"/>)";
}

// ASC stays 5d whatever the reason, so the cases show that the reason decides the severity: reason
// 3 expects a notice and reason 5 a warning from otherwise equal records.
std::string deviceEvent(int reason) {
    return R"(<SCSIDeviceStatusChange EventContext="7" TargetID="3" Bus="0" ReasonCode=")" + std::to_string(reason) +
           R"(" LUN="0" ASC="5d" ASCQ="0"/>)";
}

// Controller 0 as read after the event: disk 1 at 0:0:1 in `diskState`, the volume made on
// 0:0:0 and 0:0:1 in `volumeState`.
ControllerView controllerNow(int32_t diskState, int32_t volumeState) {
    ControllerView controller;
    DiskView disk;
    disk.device = 1;
    // The number a RAID event carries in PhysDiskNum. raidEvent(8, 1) finds this disk, while
    // raidEvent(8, 4) finds none and its message can name no state.
    disk.physDiskNum = 1;
    disk.state = diskState;
    controller.disks.push_back(disk);
    VolumeView volume;
    volume.arrayID = 0;
    volume.logicalDriveID = 0;
    volume.state = volumeState;
    // Member 0 keeps its default values; member 1 is tied to the disk above through the device
    // number.
    volume.members.resize(2);
    volume.members[1].device = 1;
    controller.volumes.push_back(volume);
    return controller;
}

// One row of the table below. With stateRead false the two states are never handed to
// eventMessage(), so their values do not matter there.
struct SeverityCase {
    std::string what;
    std::string element;
    bool stateRead;
    int32_t diskState, volumeState;
    SyslogSeverity severity;
    std::string said;  // the state the message names, if any
};

class EventSeverity : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(EventSeverity, FollowsTheStateReadAfterTheEvent) {
    const SeverityCase& c = GetParam();
    const ControllerView now = controllerNow(c.diskState, c.volumeState);
    const EventView event = eventFrom(c.element);
    // A null controller stands for a state that could not be read after the event.
    const EventMessage message = eventMessage(0, event, "the object", c.stateRead ? &now : nullptr);
    EXPECT_EQ(message.severity, c.severity) << c.what << ": " << message.text;
    // An empty `said` is a check too: the message must then name no state at all. This works
    // because the object's text, "the object", does not itself contain " now ".
    if (c.said.empty())
        EXPECT_EQ(message.text.find(" now "), std::string::npos) << message.text;
    else
        EXPECT_NE(message.text.find("(" + c.said + ")"), std::string::npos) << message.text;
}

using S = SyslogSeverity;
constexpr int32_t kOnline = code::kDiskOnline;
constexpr int32_t kFailed = code::kDiskFailed;
constexpr int32_t kOptimal = code::kLogicalDriveOptimal;

// Equal records with different states are the point of the table. raidEvent(8, 1) is an error with
// the disk failed, a notice with it online and a warning with the state unread; raidEvent(3, 255)
// goes from notice to warning to error as the volume is optimal, degraded or failed. The SMART and
// creation rows expect no state named although one was read.
INSTANTIATE_TEST_SUITE_P(
    Events, EventSeverity,
    ::testing::Values(
        SeverityCase{"a member failed", raidEvent(8, 1), true, kFailed, code::kLogicalDriveDegraded, S::kErr,
                     "disk 0:0:1 now failed"},
        SeverityCase{"a hot spare failed", raidEvent(8, 1), true, code::kDiskFailedHotSpare, kOptimal, S::kErr,
                     "disk 0:0:1 now failed spare"},
        SeverityCase{"a member back online", raidEvent(8, 1), true, kOnline, kOptimal, S::kNotice,
                     "disk 0:0:1 now online"},
        SeverityCase{"a disk the controller no longer shows", raidEvent(8, 4), true, kOnline, kOptimal, S::kWarning, ""},
        SeverityCase{"a disk event, state unread", raidEvent(8, 1), false, kFailed, kOptimal, S::kWarning, ""},
        SeverityCase{"a resync ended", raidEvent(3, 255), true, kOnline, kOptimal, S::kNotice, "volume 0/0 now optimal"},
        SeverityCase{"a volume degraded", raidEvent(3, 255), true, kFailed, code::kLogicalDriveDegraded, S::kWarning,
                     "volume 0/0 now degraded"},
        SeverityCase{"a volume failed", raidEvent(3, 255), true, kFailed, code::kLogicalDriveFailed, S::kErr,
                     "volume 0/0 now failed"},
        SeverityCase{"a volume event, state unread", raidEvent(3, 255), false, kOnline, kOptimal, S::kWarning, ""},
        SeverityCase{"a member disk's SMART trip", raidEvent(10, 1), true, kOnline, kOptimal, S::kWarning, ""},
        SeverityCase{"a volume created", raidEvent(0, 255), true, kOnline, kOptimal, S::kNotice, ""},
        SeverityCase{"a device stopped answering", deviceEvent(4), false, kOnline, kOptimal, S::kErr, ""},
        SeverityCase{"a device's SMART trip", deviceEvent(5), false, kOnline, kOptimal, S::kWarning, ""},
        SeverityCase{"a device added", deviceEvent(3), false, kOnline, kOptimal, S::kNotice, ""},
        SeverityCase{"firmware logged a status", R"(<LogData EventContext="9" IOCStatus="4" IOCLogInfo="31120000"/>)",
                     false, kOnline, kOptimal, S::kWarning, ""},
        SeverityCase{"a bus reset", R"(<IOCBusReset EventContext="10" TargetID="0" Bus="0"/>)", false, kOnline,
                     kOptimal, S::kWarning, ""},
        SeverityCase{"a rescan", R"(<Rescan EventContext="11" />)", false, kOnline, kOptimal, S::kNotice, ""}));

TEST(EventMessage, IsOneLineNamingControllerSequenceEventReasonObjectAndData) {
    const EventView event = eventFrom(raidEvent(8, 1));
    const ControllerView now = controllerNow(kFailed, code::kLogicalDriveDegraded);
    // EventContext and ReasonCode are missing from the data after the semicolon because the
    // sequence number and the reason's words already tell them. An event without reason or data,
    // as the StateChange below, ends after its object, where each control character turns into one
    // question mark.
    EXPECT_EQ(eventMessage(0, event, "disk 1 (0:0:1)", &now).text,
              "controller 0 event 7: RAID status change, disk status changed, disk 1 (0:0:1) (disk 0:0:1 now failed); "
              "VolumeTargetID=0 VolumeBus=0 PhysDiskNum=1 ASC=0 ASCQ=0");
    // Texts from the firmware may hold line ends; a syslog message must not.
    EXPECT_EQ(eventMessage(2, eventFrom(R"(<StateChange EventContext="1" />)"), "a\nb\r\x1b", nullptr).text,
              "controller 2 event 1: state change, a?b??");
}

TEST(EventVariables, CarryTheEventByNameAndNumber) {
    const EventView event = eventFrom(deviceEvent(5));
    using Variables = std::vector<std::pair<std::string, std::string>>;
    // Vectors compare by order and length as well, so a variable added, dropped or moved fails
    // here. KELPRA_SEQUENCE is the record's EventContext, and the object is passed through as
    // given.
    EXPECT_EQ(eventVariables(1, event, "device 1:0:3"),
              (Variables{{"KELPRA_CONTROLLER", "1"},
                         {"KELPRA_SEQUENCE", "7"},
                         {"KELPRA_EVENT", "device status change"},
                         {"KELPRA_EVENT_CODE", "12"},
                         {"KELPRA_REASON", "SMART data"},
                         {"KELPRA_REASON_CODE", "5"},
                         {"KELPRA_OBJECT", "device 1:0:3"},
                         {"KELPRA_DATA", "TargetID=3 Bus=0 LUN=0 ASC=5d ASCQ=0"}}));
    // An event with no reason or data still sets those variables, to empty strings, so the
    // positions used below hold for it too.
    const Variables none = eventVariables(0, eventFrom(R"(<Rescan EventContext="11" />)"), "controller 0");
    EXPECT_EQ(none[4], (std::pair<std::string, std::string>{"KELPRA_REASON", ""}));
    EXPECT_EQ(none[7], (std::pair<std::string, std::string>{"KELPRA_DATA", ""}));
}

TEST(ProgramFailure, SaysHowTheProgramEnded) {
    using K = ProgramEnd::Kind;
    const std::chrono::milliseconds timeout(2500);
    // Exit status 0 is the one ending here that is no failure, and it gives an empty string.
    EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kExited, 0, ""}, timeout), "");
    EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kExited, 3, ""}, timeout), "program /x, event 4: exited with status 3");
    // The number in ProgramEnd is read by its kind: an exit status for kExited, a signal for
    // kKilled.
    EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kKilled, 9, ""}, timeout), "program /x, event 4: ended by signal 9");
    EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kTimedOut, 0, ""}, timeout),
              "program /x, event 4: still running after 2.5 s; killed");
    EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kNotStarted, 0, "No such file or directory"}, timeout),
              "program /x, event 4: could not be started: No such file or directory");
    // The time as the option gave it, to the millisecond.
    for (const auto& [ms, said] : std::vector<std::pair<int, std::string>>{
             {50, "0.05 s"}, {300, "0.3 s"}, {30000, "30 s"}, {1001, "1.001 s"}}) {
        // Whole milliseconds are written as seconds without trailing zeros: 300 gives 0.3, 30000
        // gives 30, and 1001 keeps all three decimals.
        EXPECT_EQ(programFailure("/x", 4, ProgramEnd{K::kTimedOut, 0, ""}, std::chrono::milliseconds(ms)),
                  "program /x, event 4: still running after " + said + "; killed");
    }
}

}  // namespace
}  // namespace kelpra::tool
