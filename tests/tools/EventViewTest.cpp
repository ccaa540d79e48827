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

TEST(EventView, ReadsEveryRecordWithItsNamesAndSubject) {
    std::string error;
    const std::optional<EventLogView> log = parseEventLog(kLog, error);
    ASSERT_TRUE(log) << error;
    EXPECT_FALSE(log->overrun);
    ASSERT_EQ(log->events.size(), 6u);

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
    const Row rows[] = {
        {0x02, 6, "state change", "", "controller 1", ""},
        {0x0B, 7, "RAID status change", "disk status changed", "disk 1 (1:0:2)",
         "VolumeTargetID=0 VolumeBus=0 PhysDiskNum=1 ASC=0 ASCQ=0"},
        {0x0B, 8, "RAID status change", "volume status changed", "volume at 1:0:3",
         "VolumeTargetID=3 VolumeBus=0 PhysDiskNum=255 ASC=0 ASCQ=0"},
        {0x0C, INT32_MIN, "device status change", "SMART data", "device 1:0:3", "TargetID=3 Bus=0 LUN=0 ASC=5d ASCQ=0"},
        {0x01, 9, "log data", "", "controller 1", "IOCStatus=4 IOCLogInfo=31120000"},
        {0x04, 10, "IOC bus reset", "", "bus 1:0", "TargetID=0 Bus=0"},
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
    EXPECT_EQ(log->events[1].subject(nullptr, 1), "disk 1");
}

TEST(EventView, OverrunUnlessTheLogSaysFalse) {
    std::string error;
    EXPECT_TRUE(parseEventLog(R"(<EventLog QueueOverrun=" true"> </EventLog>)", error)->overrun);
    EXPECT_TRUE(parseEventLog(R"(<EventLog> </EventLog>)", error)->overrun);
    EXPECT_TRUE(parseEventLog(R"(<EventLog QueueOverrun=" true"> </EventLog>)", error)->events.empty());
}

TEST(EventView, RefusesWhatIsNotAnEventLog) {
    const char* texts[] = {"", "<EventLog", "<System/>", R"(<EventLog><Rescan  EventContext="x" /></EventLog>)"};
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(parseEventLog(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kelpra::tool
