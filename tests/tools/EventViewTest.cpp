// The event log as the tool reads it.
#include <gtest/gtest.h>

#include <string>

#include "tools/view/EventView.h"

namespace kelpra::tool {
namespace {

// Five records in the library's form, one of each kind of subject.
const std::string kLog =
    R"(<EventLog QueueOverrun=" false"> <StateChange EventContext="6" /> )"
    R"(<RaidStatusChange  EventContext="7" VolumeTargetID="0" VolumeBus="0" ReasonCode="8" PhysDiskNum="1" ASC="0" ASCQ="0"/> )"
    R"(<RaidStatusChange  EventContext="8" VolumeTargetID="3" VolumeBus="0" ReasonCode="3" PhysDiskNum="255" ASC="0" ASCQ="0"/> )"
    R"(<SCSIDeviceStatusChange EventContext="-2147483648" TargetID="3" Bus="0" ReasonCode="5" LUN="0" ASC="5d" ASCQ="0"/> )"
    R"(<LogData EventContext="9" IOCStatus="4" IOCLogInfo="31120000"/> <IOCBusReset EventContext="10" TargetID="0" Bus="0"/> </EventLog>)";

// The records are checked in document order, and the size is asserted before the loop because the
// loop indexes `events` by row.
TEST(EventView, ReadsEveryRecordWithItsNamesAndSubject) {
    std::string error;
    const std::optional<EventLogView> log = parseEventLog(kLog, error);
    ASSERT_TRUE(log) << error;
    EXPECT_FALSE(log->overrun);
    ASSERT_EQ(log->events.size(), 6u);

    // This one disk ties physical disk number 1 to address 1:0:2. The configuration holds nothing
    // at target 3, so the records that name target 3 must fall back to a general form, "volume at
    // 1:0:3" or "device 1:0:3".
    ControllerView controller;
    controller.id = 1;
    DiskView disk;
    disk.adapter = 1;
    disk.device = 2;
    disk.physDiskNum = 1;
    controller.disks.push_back(disk);

    struct Row {
        int32_t code, context;
        std::string name, reason, subject, data;
    };
    // The data column keeps the record's attributes in their written order but leaves out
    // `EventContext` and `ReasonCode`, which have columns of their own. The disk record's subject
    // comes from `PhysDiskNum` 1 and not from its `VolumeTargetID` 0, while `PhysDiskNum` 255
    // makes the next record one about the volume. The context -2147483648 has to survive as the
    // lowest signed value.
    const Row rows[] = {
        {0x02, 6, "state change", "", "controller 1", ""},
        {0x0B, 7, "RAID status change", "disk status changed", "disk 1:0:2",
         "VolumeTargetID=0 VolumeBus=0 PhysDiskNum=1 ASC=0 ASCQ=0"},
        {0x0B, 8, "RAID status change", "volume status changed", "volume at 1:0:3",
         "VolumeTargetID=3 VolumeBus=0 PhysDiskNum=255 ASC=0 ASCQ=0"},
        {0x0C, INT32_MIN, "device status change", "SMART data", "device 1:0:3", "TargetID=3 Bus=0 LUN=0 ASC=5d ASCQ=0"},
        {0x01, 9, "log data", "", "controller 1", "IOCStatus=4 IOCLogInfo=31120000"},
        {0x04, 10, "IOC bus reset", "", "channel 1:0", "TargetID=0 Bus=0"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const EventView& event = log->events[i];
        EXPECT_EQ(event.code, rows[i].code) << i;
        EXPECT_EQ(event.context, rows[i].context) << i;
        EXPECT_EQ(event.name(), rows[i].name) << i;
        EXPECT_EQ(event.reasonName(), rows[i].reason) << i;
        EXPECT_EQ(event.subject(&controller, 1), rows[i].subject) << i;
        EXPECT_EQ(event.dataText(), rows[i].data) << i;
    }
    // Without the configuration the disk is named by its number alone.
    EXPECT_EQ(log->events[1].subject(nullptr, 1), "physical disk 1");
}

// The object column names the kind of object and its address as the tool writes addresses.
TEST(EventView, SubjectNamesTheKindAndTheAddress) {
    std::string error;
    const std::optional<EventLogView> log = parseEventLog(
        R"(<EventLog QueueOverrun=" true"> )"
        R"(<RaidStatusChange  EventContext="1" VolumeTargetID="0" VolumeBus="0" ReasonCode="3" PhysDiskNum="255" ASC="0" ASCQ="0"/> )"
        R"(<SCSIDeviceStatusChange EventContext="2" TargetID="9" Bus="0" ReasonCode="5" LUN="0" ASC="5d" ASCQ="0"/> )"
        R"(<SCSIDeviceStatusChange EventContext="3" TargetID="8" Bus="0" ReasonCode="5" LUN="0" ASC="5d" ASCQ="0"/> </EventLog>)",
        error);
    ASSERT_TRUE(log) << error;
    ControllerView controller;
    controller.id = 1;
    // The volume record carries target 0 and `PhysDiskNum` 255. With this volume in the
    // configuration the subject is the slash address 1/0/0, where a target that matches no volume
    // gives "volume at" and a colon address.
    VolumeView volume;
    volume.adapter = 1;
    volume.logicalDriveID = 0;
    MemberView first;
    MemberView second;
    second.device = 1;
    volume.members = {first, second};
    controller.volumes.push_back(volume);
    // Both device records have the same element and the same reason code. Only the configuration
    // tells target 9 to be a tape and target 8 an enclosure; without a match each would read
    // "device 1:0:N".
    TapeView tape;
    tape.adapter = 1;
    tape.device = 9;
    controller.tapes.push_back(tape);
    EnclosureView enclosure;
    enclosure.adapter = 1;
    enclosure.device = 8;
    controller.enclosures.push_back(enclosure);
    EXPECT_EQ(log->events[0].subject(&controller, 1), "volume 1/0/0");
    EXPECT_EQ(log->events[1].subject(&controller, 1), "tape 1:0:9");
    EXPECT_EQ(log->events[2].subject(&controller, 1), "enclosure 1:0:8");
}

TEST(EventView, DataWordsAsNumbers) {
    std::string error;
    const std::optional<EventLogView> log = parseEventLog(kLog, error);
    ASSERT_TRUE(log) << error;
    // The words are read as hexadecimal: "5d" gives 93, and "31120000" gives 0x31120000 although
    // it holds decimal digits only.
    EXPECT_EQ(log->events[3].value("ASC"), 0x5d);
    EXPECT_EQ(log->events[3].value("TargetID"), 3);
    EXPECT_EQ(log->events[4].value("IOCLogInfo"), 0x31120000);
    // A `LogData` record has no `Bus` attribute, and that has to differ from a bus of 0.
    EXPECT_EQ(log->events[4].value("Bus"), std::nullopt);
}

// Only a gap in the numbering is a loss; a controller that starts afresh numbers from low again.
TEST(EventView, GapsInTheNumbering) {
    // Builds events that carry nothing but a context. The numbers are given unsigned and stored
    // signed, so 0xFFFFFFFF is held as -1 and `gapsIn` has to treat it as the top of the unsigned
    // range.
    const auto events = [](std::vector<uint32_t> contexts) {
        std::vector<EventView> out;
        for (uint32_t c : contexts) {
            EventView e;
            e.context = static_cast<int32_t>(c);
            out.push_back(e);
        }
        return out;
    };
    EXPECT_TRUE(gapsIn(events({1, 2, 3})).empty());
    EXPECT_TRUE(gapsIn(events({7})).empty());
    // The number after 0xFFFFFFFF is 0, so the wrap is an unbroken sequence and not a fresh start
    // or a gap.
    EXPECT_TRUE(gapsIn(events({0xFFFFFFFFu, 0, 1})).empty());
    EXPECT_TRUE(gapsIn(events({9, 2})).empty());
    // Between 4 and 8 the numbers 5, 6 and 7 are missing, 8 - 4 - 1 = 3; between 9 and 11 only 10
    // is. `after` and `before` are the events on either side of the gap, which were both seen.
    const std::vector<EventGap> gaps = gapsIn(events({3, 4, 8, 9, 11}));
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].after, 4u);
    EXPECT_EQ(gaps[0].before, 8u);
    EXPECT_EQ(gaps[0].count(), 3u);
    EXPECT_EQ(gaps[1].count(), 1u);
}

TEST(EventView, OverrunUnlessTheLogSaysFalse) {
    std::string error;
    EXPECT_TRUE(parseEventLog(R"(<EventLog QueueOverrun=" true"> </EventLog>)", error)->overrun);
    // A log that does not say whether its queue overran counts as overrun, so a loss is not hidden
    // by a missing attribute.
    EXPECT_TRUE(parseEventLog(R"(<EventLog> </EventLog>)", error)->overrun);
    EXPECT_TRUE(parseEventLog(R"(<EventLog QueueOverrun=" true"> </EventLog>)", error)->events.empty());
}

TEST(EventView, RefusesWhatIsNotAnEventLog) {
    // In order: no text, a tag that is cut off, another root element, and a proper log with one
    // record whose context is not a number. The last shows that a single unreadable record refuses
    // the whole log instead of being skipped.
    const char* texts[] = {"", "<EventLog", "<System/>", R"(<EventLog><Rescan  EventContext="x" /></EventLog>)"};
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(parseEventLog(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kelpra::tool
