// status, show, events and progress of the built program, on the lab and on small
// topologies; the confirmations of destructive commands; the usage items.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

// Runs the built program with one argument list after another and compares its exit status,
// standard output and standard error with what a user or a script should see. runTool waits for
// the program to end and returns the three as a ToolRun; one test uses RunningProgram instead,
// because the machine has to change while the program is still running. Runs without --machine
// share one ready lab, while tests that need another machine name an example file or write a
// topology into a ScratchDir. Three statuses recur: 0 for success, 1 for an operation that failed,
// 2 for a command line that is wrong or not confirmed. Text output is compared down to its column
// blanks, so a changed column width shows up here as a failure.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line of `text` that starts with `start`, or "" when there is none.
std::string lineStarting(const std::string& text, const std::string& start) {
    // The very first line has no newline before it, so it is tested on its own: rfind(start, 0)
    // can match at position 0 and nowhere else. It is chosen when no later line begins with
    // `start`; otherwise the first such later line is taken.
    size_t at = text.rfind("\n" + start) == std::string::npos && text.rfind(start, 0) == 0 ? 0 : text.find("\n" + start);
    if (at == std::string::npos)
        return "";
    // A match on a later line points at the newline in front of it, which is not part of the
    // answer.
    if (text[at] == '\n')
        ++at;
    // On a last line without a newline find gives npos, and substr cuts the huge count down to
    // what is left of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// The rows are compared whole where the values are stable, which fixes both the wording and the
// column widths; for the others one telling word is enough.
TEST(ToolStatus, LabInTablesWithEveryCodeInWords) {
    const ToolRun run = runTool({"status"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The first heading may open the output, so it has no newline in front; the others must start
    // a line of their own.
    for (const char* heading : {"Controllers\n", "\nVolumes\n", "\nDisks\n", "\nHot spares\n", "\nTapes\n", "\nEnclosures\n"})
        EXPECT_TRUE(has(run.out, heading)) << heading;
    EXPECT_EQ(lineStarting(run.out, "1/0/0"),
              "1/0/0   RAID 1E  degraded  resyncing    27.5 GB (25.6 GiB)  1:0:0 1:0:1 1:0:2  25%");
    // The blanks after the address end the match there, so that a longer address beginning with
    // the same characters cannot be taken for this row.
    EXPECT_EQ(lineStarting(run.out, "0:0:2  "),
              "0:0:2  hot spare        hot spare  VEXA    VX36LP   3KS0A003  36.7 GB (34.2 GiB)  off          ok");
    // The disk that predicts a failure reports it by event; the status reads the log for it.
    EXPECT_TRUE(lineStarting(run.out, "1:0:4  ").ends_with("trip"));
    EXPECT_TRUE(has(lineStarting(run.out, "1:0:6  "), "failed"));
    // The run of blanks picks the controller's row: volume and disk rows also begin with 1, but go
    // on with a slash or a colon.
    EXPECT_TRUE(has(lineStarting(run.out, "1    "), "attended"));
    // No trailing blanks anywhere.
    EXPECT_FALSE(has(run.out, " \n"));
}

TEST(ToolStatus, ControllerTheRegistryListsButThatDoesNotAnswerHasItsLine) {
    const ToolRun run = runTool({"--machine", KELPRA_EXAMPLES_DIR "/quirks-and-faults.json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Port 1 holds the controller that does not open; the HBAMPI port 2 is controller 1.
    EXPECT_TRUE(lineStarting(run.out, "0   ").starts_with("0           1     -                not answering"))
        << run.out;
    // Controller numbers count the listed controllers and differ from port numbers: here
    // controllers 0 and 1 sit on ports 1 and 2.
    EXPECT_TRUE(lineStarting(run.out, "1   ").starts_with("1           2     IR")) << run.out;
    EXPECT_TRUE(has(run.out, "Volumes: none\n"));

    const ToolRun json = runTool({"--machine", KELPRA_EXAMPLES_DIR "/quirks-and-faults.json", "--json", "status"});
    const nlohmann::json result = nlohmann::json::parse(json.out)["data"];
    // The silent controller still counts as registered and keeps its port in the list, but it has
    // no entry in `controllers`. The registry count of 2 therefore goes with an array of one.
    EXPECT_EQ(result["registryCount"], 2);
    EXPECT_EQ(result["silentControllers"], nlohmann::json::array({0}));
    EXPECT_EQ(result["ports"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(result["controllers"].size(), 1u);
}

// What was not read is not shown: a drive that does not answer has no size, write cache or
// SMART state; a target listed under two units shows once per unit.
TEST(ToolStatus, SilentDrivesShowNothingReadAndUnitsAreNamed) {
    const ToolRun text = runTool({"--machine", std::string(KELPRA_EXAMPLES_DIR) + "/quirks-and-faults.json", "status"});
    // A dash stands for a value that was not read. A 0 or an "off" in its place would pass for a
    // reading.
    EXPECT_EQ(lineStarting(text.out, "1:0:6 "),
              "1:0:6        failed  failed  -       -        -         -                 -            -")
        << text.out;
    // The unit is written out beside the address when it is not 0; without that, two rows would
    // carry the same 1:0:1.
    EXPECT_NE(lineStarting(text.out, "1:0:1 lun 1 "), "") << text.out;
    const ToolRun json =
        runTool({"--json", "--machine", std::string(KELPRA_EXAMPLES_DIR) + "/quirks-and-faults.json", "status"});
    int units = 0;
    const nlohmann::json answer = nlohmann::json::parse(json.out);
    // Index 0 is the first controller that answered, not controller 0: that one is silent in this
    // example, so the addresses found here begin with 1.
    for (const auto& disk : answer["data"]["controllers"][0]["disks"]) {
        if (disk["address"] == "1:0:6") {
            EXPECT_EQ(disk["answered"], false);
            // The key has to be present with a null value. operator[] on a const json object may
            // not be asked for a key that is not there, so leaving the key out is not the same
            // answer.
            EXPECT_EQ(disk["sizeMB"], nullptr);
            EXPECT_EQ(disk["writeCache"], nullptr);
            EXPECT_EQ(disk["smartTrip"], nullptr);
        }
        // Adds 1 for lun 0 and 11 for lun 1, so the sum tells which units were seen and not just
        // how many. Both once give 12; lun 0 twice would give 2, lun 1 alone 11.
        if (disk["address"] == "1:0:1")
            units += 1 + disk["lun"].get<int>() * 10;
    }
    EXPECT_EQ(units, 12);  // lun 0 and lun 1
}

// A member swapped for a new disk comes after the others in the document: status lists the
// disks by address all the same.
TEST(ToolStatus, DisksAreListedByAddressAfterAHotSwap) {
    ScratchDir dir;
    const std::string lab = dir.file("lab.json").string();
    ASSERT_EQ(runTool({"lab", "init", lab}).status, 0);
    // The four changes build on each other and must stay in this order: the disk fails, time
    // passes, the disk is pulled, and a new one goes into the same slot. Each is a separate run of
    // the program, so the lab has to carry its state from one run to the next.
    for (const std::vector<std::string>& change : std::vector<std::vector<std::string>>{
             {"lab", "fail", "0:0:1"}, {"lab", "clock", "advance", "3h"}, {"lab", "pull", "0:0:1"},
             {"lab", "insert", "0:0:1", "--size", "40000"}}) {
        // --machine belongs to the program and not to the subcommand, so it goes in front of the
        // words of the change.
        std::vector<std::string> args{"--machine", lab};
        args.insert(args.end(), change.begin(), change.end());
        ASSERT_EQ(runTool(args).status, 0) << change[1];
    }
    const ToolRun run = runTool({"--machine", lab, "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The search starts at the Disks heading because other tables, such as the hot spares, can
    // show the same addresses.
    const size_t disks = run.out.find("\nDisks\n");
    ASSERT_NE(disks, std::string::npos) << run.out;
    std::vector<std::string> order;
    // 7 is the length of the heading with its two newlines, so reading begins at the table's own
    // column heads.
    std::istringstream lines(run.out.substr(disks + 7));
    // A blank line ends the table. Stopping there keeps out the tape drive and the enclosure,
    // whose addresses also begin with 0:0:.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.starts_with("0:0:"))
            order.push_back(line.substr(0, 5));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "0:0:3", "0:0:4"})) << run.out;
}

// A registry whose only port is another driver's holds no IR controller: a count of 0,
// which was read, not an unknown one.
TEST(ToolStatus, RegistryWithoutAnIRControllerCountsNone) {
    ScratchDir dir;
    const std::string topology = dir.write("other.json", R"({"ports": [{"port": 0, "driver": "aic78xx"}]})").string();
    const ToolRun run = runTool({"--machine", topology, "--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out)["data"];
    // The count has to be the number 0; null would mean that the registry could not be read.
    EXPECT_EQ(result["registryCount"], 0);
    EXPECT_EQ(result["controllers"], nlohmann::json::array());
}

// A script can test the number while a person reads the name, so a coded value comes as an object
// with both. A plain text such as the role stays a string.
TEST(ToolStatus, JsonHoldsObjectsWithNumbersBesideWords) {
    const ToolRun run = runTool({"--json", "status"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json result = nlohmann::json::parse(run.out)["data"];
    // Both controllers of the lab answer, so here the index in the array is also the controller's
    // number.
    const nlohmann::json& volume = result["controllers"][1]["volumes"][0];
    EXPECT_EQ(volume["address"], "1/0/0");
    EXPECT_EQ(volume["raidLevel"], (nlohmann::json{{"value", 11}, {"name", "RAID 1E"}}));
    EXPECT_EQ(volume["state"]["name"], "degraded");
    EXPECT_EQ(volume["resync"]["percent"], 25);
    EXPECT_EQ(volume["members"].size(), 3u);
    const nlohmann::json& spare = result["controllers"][0]["disks"][2];
    EXPECT_EQ(spare["role"], "hot spare");
    EXPECT_EQ(spare["state"]["value"], 133);
    // JSON keeps the vendor as the drive gives it, padded with blanks to the eight characters of
    // the SCSI inquiry field. A comparison with the bare name would fail.
    EXPECT_EQ(spare["attributes"]["vendor"], "VEXA    ");
    EXPECT_EQ(result["controllers"][0]["hotSpares"], nlohmann::json::array({"0:0:2"}));
    // This is the disk at 1:0:4, the same one whose row in the text table ends with "trip".
    EXPECT_EQ(result["controllers"][1]["disks"][4]["smartTrip"], true);
}

// The form of the address alone selects what is shown: one number is a controller, two with a
// colon a channel, three with colons a device, two with a slash an array and three with slashes a
// logical drive.
TEST(ToolShow, EachKindOfObjectWithItsAttributesDecoded) {
    struct Case {
        const char* address;
        std::vector<std::string> parts;
    };
    // An attribute line holds the raw value in quotes first and its meaning after it. The parts
    // include the blanks between the two, so the alignment is checked as well.
    const Case cases[] = {
        {"0", {"Controller 0: IR (PCI 0x0030), ok, unattended\n", "  maxArrays            \"2\"\n", "Volumes: 0/0/0\n"}},
        {"0:0", {"Channel 0:0\n", "  transferSpeed  \"-1\"    not reported\n"}},
        {"0:0:2", {"Disk 0:0:2: hot spare\n", "state                      \"133\"             hot spare: a hot spare"}},
        {"0:0:5", {"Tape drive 0:0:5\n", "  scsiStatus     \"0\"               good: the last inquiry command completed\n"}},
        {"0:0:8", {"Enclosure 0:0:8\n", "\"1\"               enclosure: an enclosure processor"}},
        {"1/0", {"Array 1/0\n", "Logical drive 1/0/0: RAID 1E, degraded\n", "Member 1:0:2\n"}},
        {"1/0/0", {"Logical drive 1/0/0: RAID 1E, degraded\n", "  progress: resync, running, 25%\n"}},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool({"show", c.address});
        EXPECT_EQ(run.status, 0) << c.address << ": " << run.err;
        // The whole output goes into the failure message because a part that is not found gives no
        // hint of what was printed in its place.
        for (const std::string& part : c.parts) EXPECT_TRUE(has(run.out, part)) << c.address << ": " << part << "\n" << run.out;
    }
    const ToolRun json = runTool({"--json", "show", "1:0:4"});
    const nlohmann::json result = nlohmann::json::parse(json.out)["data"];
    EXPECT_EQ(result["kind"], "disk");
    EXPECT_EQ(result["disk"]["serialNumber"], "3KS0D005");
}

// A well-formed address that names nothing says what exists.
TEST(ToolShow, NothingThereNamesWhatExists) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The sentence follows the count: "the controllers are" or "its devices are" for several, "its
    // channel is" for one. The last case keeps a controller that is listed but silent apart from
    // one that does not exist.
    const Case cases[] = {
        {{"show", "7"}, "kelpra: show: there is no controller 7; the controllers are 0 and 1 (return code -2)"},
        {{"show", "1:0:7"},
         "kelpra: show: there is no device 1:0:7 on controller 1; its devices are 1:0:0, 1:0:1, 1:0:2, 1:0:3, 1:0:4, "
         "1:0:6 and 1:0:9 (return code -2)"},
        {{"show", "0:3"}, "kelpra: show: there is no channel 0:3 on controller 0; its channel is 0:0 (return code -2)"},
        {{"show", "0/1"}, "kelpra: show: there is no array 0/1 on controller 0; its array is 0/0 (return code -2)"},
        {{"events", "3"}, "kelpra: events: there is no controller 3; the controllers are 0 and 1 (return code -2)"},
        {{"--machine", KELPRA_EXAMPLES_DIR "/quirks-and-faults.json", "show", "0"},
         "kelpra: show: controller 0 is listed by the registry but does not answer (return code -2)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        // The address is well formed, so this is a failed operation with status 1 and not a usage
        // error with status 2. Standard output stays empty, so a pipe never receives the message
        // as data.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line + "\n");
    }
}

TEST(ToolEvents, OneRowPerEventWithItsNames) {
    const ToolRun run = runTool({"events", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One read cannot tell what came before the oldest event held: nothing is said of a loss.
    EXPECT_EQ(run.err, "");
    // ASC is printed in hexadecimal here, while JSON gives the same word as a number: 5d is 5 * 16
    // + 13 = 93. The reason code appears as words in the REASON column and is not repeated under
    // DATA.
    EXPECT_EQ(run.out,
              "#     SEQUENCE     EVENT                 REASON                   OBJECT                  DATA\n"
              "1     1            device status change  SMART data               disk 1:0:4              TargetID=4 "
              "Bus=0 LUN=0 ASC=5d ASCQ=0\n");
    // An empty queue is a success with a sentence of its own, not a table with a heading and no
    // rows.
    EXPECT_EQ(runTool({"events", "0"}).out, "no events\n");
    EXPECT_TRUE(runTool({"events", "1", "--xml"}).out.starts_with("<EventLog QueueOverrun=\" true\"> <SCSIDevice"));
}

// A controller whose queue skips from 5 to 9, and whose first queue reads fail.
std::string gappedQueue(const ScratchDir& dir, const std::string& faults = "") {
    // `faults` is pasted in after the ports array and before the last brace of the document, so a
    // caller's text must begin with a comma, as in `, "faults": [...]`. Left empty, it still gives
    // valid JSON.
    return dir.write("gap.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0}], "events": [{"code": 2, "context": 5, "data": "0000000000000000"},
                                               {"code": 2, "context": 9, "data": "0000000000000000"}]}}])" +
                                     faults + "}")
        .string();
}

TEST(ToolEvents, LossOnlyWhereTheNumberingHasAGap) {
    ScratchDir dir;
    const std::string topology = gappedQueue(dir);
    const ToolRun run = runTool({"--machine", topology, "events", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The count is what lies strictly between the two numbers: 9 - 5 - 1 = 3, namely 6, 7 and 8.
    // The notice goes to standard error and the status stays 0, since the rows that were read are
    // good.
    EXPECT_EQ(run.err, "kelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n");
    const ToolRun json = runTool({"--machine", topology, "--json", "events", "0"});
    const nlohmann::json lost = nlohmann::json::parse(json.out)["data"]["lost"];
    EXPECT_EQ(lost, nlohmann::json::parse(R"([{"after": 5, "before": 9, "count": 3}])"));
    // Without a gap `lost` is an empty array and not null, so a script can loop over it without a
    // test.
    EXPECT_EQ(nlohmann::json::parse(runTool({"--json", "events", "1"}).out)["data"]["lost"], nlohmann::json::array());
}

// The controller numbers its events with an unsigned 32-bit word.
TEST(ToolEvents, SequencesPastThirtyOneBitsAreUnsigned) {
    ScratchDir dir;
    // The two numbers are 2^31 - 1 and 2^31. They are neighbours as unsigned words, but a signed
    // 32-bit reading would turn the second into -2147483648.
    const std::string topology = dir.write("late.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0}], "events": [{"code": 2, "context": 2147483647, "data": "0000000000000000"},
                                               {"code": 2, "context": 2147483648, "data": "0000000000000000"}]}}]})")
                                     .string();
    const ToolRun json = runTool({"--machine", topology, "--json", "events", "0"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json data = nlohmann::json::parse(json.out)["data"];
    ASSERT_EQ(data["events"].size(), 2u);
    EXPECT_EQ(data["events"][1]["sequence"], 2147483648u);
    // The step over bit 31 is a step of one, so it must not be counted as a gap.
    EXPECT_EQ(data["lost"], nlohmann::json::array());
    const ToolRun text = runTool({"--machine", topology, "events", "0"});
    // The 2 at the start is the row number. The sequence fills ten characters and has to leave the
    // columns after it in line.
    EXPECT_EQ(lineStarting(text.out, "2 "), "2     2147483648   state change          -                        controller 0");
    EXPECT_EQ(text.err, "");
}

TEST(ToolEvents, DataWordsAreNumbers) {
    const nlohmann::json event = nlohmann::json::parse(runTool({"--json", "events", "1"}).out)["data"]["events"][0];
    // Both sides are parsed before they are compared, so the order of the keys does not matter.
    // The reason code, which the text table turns into words, is kept here as a number.
    EXPECT_EQ(event["data"], nlohmann::json::parse(R"({"TargetID": 4, "Bus": 0, "ReasonCode": 5, "LUN": 0,
                                                       "ASC": 93, "ASCQ": 0})"));
    EXPECT_EQ(event["object"], "disk 1:0:4");
}

TEST(ToolEvents, FollowRowsCarryTheHostTime) {
    // --from-start prints the event that the queue already holds, and --count 1 ends the follow
    // after it; without the count the run would go on waiting for more.
    const ToolRun run = runTool({"events", "1", "--follow", "--from-start", "--count", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The time differs from run to run, so its shape is matched and not its value. regex_match has
    // to cover the whole output and a dot does not match a newline, so exactly these two lines
    // pass.
    const std::regex rows(
        "TIME                 #     SEQUENCE     EVENT .*\n"
        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  1     1            device status change  SMART data  "
        ".*\n");
    EXPECT_TRUE(std::regex_match(run.out, rows)) << run.out;
}

// Failed polls are said on standard error and tried again; the follow goes on.
TEST(ToolEvents, FollowSurvivesFailedPolls) {
    ScratchDir dir;
    // The library sends a failed read twice more before it answers the failure: three
    // failed sends a poll.
    std::string faults;
    // Six faults cover two polls of three sends each; the seventh send goes through, so the third
    // poll is the first to succeed. A fault more or less would change the number of failed polls
    // that the messages below report.
    for (int nth = 1; nth <= 6; ++nth)
        faults += std::string(nth > 1 ? ", " : "") + R"({"kind": "driverError", "driverFunction": 12, "error": 1117, "nth": )" +
                  std::to_string(nth) + "}";
    const std::string topology = gappedQueue(dir, R"(, "faults": [)" + faults + "]");
    // --count 2 ends the run after events 5 and 9, and the short interval keeps the waits between
    // the failed polls brief.
    const ToolRun run = runTool({"--machine", topology, "events", "0", "--follow", "--from-start", "--interval", "0.05", "--count", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The wait doubles from 0.05 to 0.1 seconds after the second failure. The recovery is reported
    // before the gap because the gap is found in the queue which that poll brings back.
    EXPECT_EQ(run.err,
              "kelpra: events: poll failed: the driver request failed with Windows error 1117 (ERROR_IO_DEVICE: the request could not be performed because of an I/O device error) (return code -4); trying "
              "again in 0.05 seconds (1 of 10 failures in a row end it)\n"
              "kelpra: events: poll failed: the driver request failed with Windows error 1117 (ERROR_IO_DEVICE: the request could not be performed because of an I/O device error) (return code -4); trying "
              "again in 0.1 seconds (2 of 10 failures in a row end it)\n"
              "kelpra: events: polling again after 2 failed polls\n"
              "kelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n");
    // Three lines are the heading and two rows: the notices about failures and loss stay off
    // standard output.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
}

TEST(ToolEvents, FollowEndsAfterTenFailuresInARow) {
    ScratchDir dir;
    const std::string topology =
        gappedQueue(dir, R"(, "faults": [{"kind": "driverError", "driverFunction": 12, "error": 1117, "every": true}])");
    // There is no --count here: the run has to end by itself through the limit of ten failures in
    // a row.
    const ToolRun run = runTool({"--machine", topology, "--json", "events", "0", "--follow", "--interval", "0.05"});
    EXPECT_EQ(run.status, 1);
    // The end of standard error is compared, which leaves room for what was said about the polls
    // before the last one.
    EXPECT_TRUE(run.err.ends_with("kelpra: events: 10 polls in a row failed; the last: the driver request failed with "
                                  "Windows error 1117 (ERROR_IO_DEVICE: the request could not be performed because of an I/O device error) (return code -4)\n"))
        << run.err;
    // The stream's last line says how it ended.
    const nlohmann::json last = nlohmann::json::parse(run.out);
    // parse accepts a single document and throws on anything after it, so reaching this point
    // shows that the stream held nothing but its closing line.
    EXPECT_EQ(last["ok"], false);
    // The document repeats the exit status of the process, so a reader of the stream alone still
    // learns it.
    EXPECT_EQ(last["error"]["exit"], 1);
    EXPECT_EQ(last["ret"]["iReturnCode"], -4);
}

// A stream that ends before it starts, because the configuration cannot be read, still
// prints its one document on one line.
TEST(ToolStreams, ThatCannotReadTheConfigurationPrintOneLine) {
    ScratchDir dir;
    // `every` makes the fault last: a fault on one send alone would be overcome when the library
    // sends the request again.
    const std::string topology = dir.write("failing.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0}, {"target": 1}], "volumes": [{"target": 0, "members": [0, 1]}]}}],
        "faults": [{"kind": "driverError", "function": 4, "pageType": 8, "error": 1117, "every": true}]})")
                                     .string();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"events", "0", "--follow"}, {"progress", "0", "--watch"}}) {
        std::vector<std::string> words{"--machine", topology, "--json"};
        words.insert(words.end(), args.begin(), args.end());
        const ToolRun run = runTool(words);
        EXPECT_EQ(run.status, 1) << args[0];
        // Stops the test when there are more lines or none, before the parse below could fail with
        // a less telling message.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        const nlohmann::json answer = nlohmann::json::parse(run.out);
        EXPECT_EQ(answer["ok"], false);
        // The Windows error set in the fault comes through unchanged in the library's record, and
        // the message says which step met it.
        EXPECT_EQ(answer["ret"]["iIOCTLReturnCode"], 1117);
        EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with("reading the configuration: ")) << run.out;
    }
}

// A follow that runs while the lab changes: a change made meanwhile shows within a poll or
// two, and events that left the queue between two polls are said to be lost. While the
// follow is stopped (between its polls, after it printed a row), five disks trip their SMART
// threshold on a controller that keeps two events.
TEST(ToolEvents, FollowShowsLabChangesMadeMeanwhileAndWhatLeftTheQueue) {
    using std::chrono::seconds;
    ScratchDir dir;
    // The state file is what joins the separate runs: the lab commands write their change there
    // and the running follow picks it up. With room for two events, a third pushes the oldest out.
    const std::string lab = dir.write("lab.json", R"({"stateFile": "lab.state.json", "ports": [{"port": 0,
        "driver": "hbampi", "controller": {"eventCapacity": 2, "devices": [{"target": 0}, {"target": 1},
        {"target": 2}, {"target": 3}, {"target": 4}, {"target": 5}]}}]})")
                                .string();
    const auto trip = [&](int target) {
        const ToolRun run = runTool({"--machine", lab, "lab", "smart-trip", "0:0:" + std::to_string(target)});
        EXPECT_EQ(run.status, 0) << run.err;
    };
    // Three rows end this run, one from before the stop and two from after it, so finish below
    // does not have to kill it.
    RunningProgram follow({KELPRA_TOOL_PATH, "--machine", lab, "events", "0", "--follow", "--interval", "1", "--count", "3"});
    // The heading shows that the follow is up; the time limit turns a program that hangs into a
    // failed test.
    ASSERT_TRUE(follow.awaitOutput("TIME ", seconds(20))) << follow.err();
    ::sleep(2);  // past its first poll
    // This event has to be printed before the stop. It gives the follow sequence 1 as the last one
    // seen, from which the loss is counted.
    trip(0);
    ASSERT_TRUE(follow.awaitOutput("disk 0:0:0", seconds(10))) << follow.out() << follow.err();

    // A stopped process cannot poll, so the five trips are sure to fall between two polls. Left
    // running, it could read some of the events before they are pushed out and the count would
    // vary.
    ASSERT_EQ(::kill(follow.pid(), SIGSTOP), 0);
    // The trips take sequences 2 to 6 and the queue keeps the last two, 5 and 6, from targets 4
    // and 5. Sequences 2, 3 and 4 are gone: 5 - 1 - 1 = 3.
    for (int target = 1; target <= 5; ++target) trip(target);
    ASSERT_EQ(::kill(follow.pid(), SIGCONT), 0);
    const ToolRun run = follow.finish(seconds(20));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "kelpra: events: 3 events were lost: the queue goes from sequence 1 to 5\n");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;  // the header and three rows
    // The blank after the address belongs to the match, so the address must end there. The disks
    // that must not show are those whose events left the queue.
    for (const char* disk : {"disk 0:0:0 ", "disk 0:0:4 ", "disk 0:0:5 "}) EXPECT_TRUE(has(run.out, disk)) << run.out;
    for (const char* disk : {"disk 0:0:1 ", "disk 0:0:2 ", "disk 0:0:3 "}) EXPECT_FALSE(has(run.out, disk)) << run.out;
}

// A volume halfway through a resync that ends about four seconds after the machine is loaded.
std::string shortResync(const ScratchDir& dir, int remaining) {
    // `remaining` counts in the same unit as the rate: 1000000 left at 250000 a second take four
    // seconds, and out of a total of 2000000 they are the second half.
    return dir.write("resync.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "resyncRate": 250000, "devices": [{"target": 0}, {"target": 1}, {"target": 2}],
        "volumes": [{"target": 0, "type": "RAID1E", "members": [0, 1, 2], "state": "degraded",
                     "resync": {"total": 2000000, "remaining": )" + std::to_string(remaining) + "}}]}}]}");
}

// Each line has to parse by itself, since a reader takes the stream line by line and cannot wait
// for a closing bracket.
TEST(ToolEvents, FollowInJsonIsOneDocumentPerLine) {
    ScratchDir dir;
    const ToolRun run = runTool({"--machine", gappedQueue(dir), "--json", "events", "0", "--follow", "--from-start", "--count", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
    // Three documents come from --count 2 because the notice of loss is one of its own and does
    // not count as an event. It stands between the two events that it separates.
    ASSERT_EQ(objects.size(), 3u);
    for (const nlohmann::json& object : objects) {
        EXPECT_EQ(object["command"], "events");
        EXPECT_EQ(object["ok"], true);
        EXPECT_TRUE(object["data"]["readAt"].is_string());
    }
    EXPECT_EQ(objects[0]["data"]["sequence"], 5);
    EXPECT_EQ(objects[1]["data"]["lost"]["count"], 3);
    EXPECT_EQ(objects[2]["data"]["sequence"], 9);
}

TEST(ToolProgress, WatchWithoutATerminalPrintsPlainLinesUntilTheEnd) {
    ScratchDir dir;
    // At this rate ten percent is 200000 units, or 0.8 seconds. Polling every 0.1 seconds
    // therefore meets each step of ten, which the lines expected below depend on.
    const ToolRun run = runTool({"--machine", shortResync(dir, 1000000), "progress", "0", "--watch", "--interval", "0.1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first percentage is left open, since some of the resync may have run before the first
    // reading.
    EXPECT_TRUE(run.out.starts_with("0/0/0: resync running, ")) << run.out;
    EXPECT_TRUE(has(run.out, "\n0/0/0: resync 60%\n0/0/0: resync 70%\n0/0/0: resync 80%\n0/0/0: resync 90%\n"))
        << run.out;
    EXPECT_TRUE(run.out.ends_with("\n0/0/0: resync finished\n")) << run.out;
    // A carriage return would redraw the line on a terminal; in a file or a pipe it would only
    // leave clutter.
    EXPECT_FALSE(has(run.out, "\r"));
}

TEST(ToolProgress, WatchOfNothingUnderWayEndsAtOnce) {
    // With no operation to wait for, the watch says so and ends with 0 instead of polling for one
    // that might start.
    const ToolRun run = runTool({"progress", "0", "--watch"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0/0/0: no operation under way\n");
}

// Without a terminal, only --yes confirms; a refusal exits 2 and changes nothing.
// The library reports a controller's first active volume only: of another, nothing is known.
// Two volumes of one controller: the second resyncs, the first is idle. Each logical drive
// reports its own progress; the controller reports the one whose resync runs.
TEST(ToolProgress, EachVolumeReportsItsOwnResync) {
    ScratchDir dir;
    // The second volume has 75497472 - 30000000 = 45497472 units done, which is 60.26%. Some
    // 556000 more units have to pass before it shows 61%, so a little progress during a run does
    // not upset the test.
    const std::string topology = dir.write("two.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller":
        {"devices": [{"target": 0}, {"target": 1}, {"target": 2}, {"target": 3}],
         "volumes": [{"target": 0, "members": [0, 1]},
                     {"target": 2, "members": [2, 3], "state": "degraded",
                      "resync": {"total": 75497472, "remaining": 30000000}}]}}]})").string();
    // The second volume has target 2 in the topology but is addressed as 0/1/1. Asked for the
    // whole controller, the tool passes over the idle volume and reports the one at work.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"0/0/0", "0/0/0: no operation under way\n"},
        {"0/1/1", "0/1/1: resync running, 60% done\n"},
        {"0", "0/1/1: resync running, 60% done\n"},
    };
    for (const auto& [address, line] : cases) {
        const ToolRun run = runTool({"--machine", topology, "progress", address});
        EXPECT_EQ(run.status, 0) << address << run.err;
        EXPECT_EQ(run.out, line) << address;
    }
    const ToolRun status = runTool({"--machine", topology, "status"});
    EXPECT_TRUE(has(status.out, "60%")) << status.out;
    const std::string metrics = runTool({"--machine", topology, "metrics"}).out;
    // An idle volume has the ratio 1, as nothing of it is left to resync; a 0 would look like a
    // resync that has just begun.
    EXPECT_TRUE(has(metrics, "kelpra_volume_resync_ratio{controller=\"0\",array=\"0\"} 1\n")) << metrics;
    EXPECT_TRUE(has(metrics, "kelpra_volume_resync_ratio{controller=\"0\",array=\"1\"} 0.6\n")) << metrics;
    const ToolRun check = runTool({"--machine", topology, "check"});
    EXPECT_TRUE(has(check.out, "resync_0/1=60%")) << check.out;
}

// Members that hold partition tables ask first; the new logical drive is named afterwards.
TEST(ToolCreate, AsksOverPartitionTablesAndNamesWhatItMade) {
    // There is no --yes and no terminal to answer at, so the question is printed and taken as
    // refused. It names each disk by model and serial and says what was found on it.
    const ToolRun asked = runTool({"create", "0", "--level", "1", "--size", "1000", "0:0:3", "0:0:4"});
    EXPECT_EQ(asked.status, 2);
    EXPECT_EQ(asked.out, "");
    EXPECT_TRUE(has(asked.err, "kelpra: create: Create a logical drive over 0:0:3 (VX73LP serial 3LM0B004: an OS "
                               "partition table) and 0:0:4 (VX73LP serial 3LM0B005: an OS partition table and a GPT "
                               "partition table)? What is on them is lost.\n"))
        << asked.err;

    // This run and the one with "max" use the same two disks and both make 0/1/1: without
    // --machine, what one run makes is not there for the next.
    const ToolRun made = runTool({"--yes", "create", "0", "--level", "1", "--size", "1.5GiB", "0:0:3", "0:0:4"});
    EXPECT_EQ(made.status, 0) << made.err;
    // 1.5 GiB is 1.5 * 1024 = 1536 MiB. The address comes from the controller, so the answer is
    // where a caller learns it.
    EXPECT_EQ(made.out, "created logical drive 0/1/1 (array 0/1): RAID 1, 1536 MiB, degraded, members 0:0:3 0:0:4\n");

    const nlohmann::json disk = nlohmann::json::parse(runTool({"--json", "show", "0:0:3"}).out)["data"]["disk"];
    const ToolRun largest = runTool({"--json", "--yes", "create", "0", "--level", "1", "--size", "max", "0:0:3", "0:0:4"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    const nlohmann::json result = nlohmann::json::parse(largest.out)["data"];
    EXPECT_EQ(result["address"], "0/1/1");
    // "max" is checked against the size that `show` gives for a member, so the test holds no size
    // of its own that would have to follow the lab.
    EXPECT_EQ(result["volume"]["sizeMB"], disk["sizeMB"]);
    EXPECT_EQ(result["volume"]["members"].size(), 2u);
}

TEST(ToolCreate, SizesPastThirtyTwoBitsOfSectorsAreRefusedAsSuch) {
    // A bare number is in MiB. With 512-byte sectors 2^32 of them make 2097152 MiB, so 2097153 is
    // the first whole MiB too many. 8796093022208 MiB is 2^63 bytes, one more than a signed 64-bit
    // number holds: it has to be refused as too large and not wrap round to a small size.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"3TB", "'3TB' is larger than a logical drive can be: its sector count must fit the 32 bits"},
        {"2097153", "'2097153' is larger than a logical drive can be"},
        {"8796093022208", "'8796093022208' is larger than a logical drive can be"},
        {"0", "'0' is less than 1 MiB"},
        {"10XB", "'10XB' is not a size"},
    };
    for (const auto& [size, message] : cases) {
        // --yes is given so that a refusal can come from the size alone and not from the question
        // about the disks.
        const ToolRun run = runTool({"--yes", "create", "0", "--level", "1", "--size", size, "0:0:3", "0:0:4"});
        EXPECT_EQ(run.status, 2) << size;
        EXPECT_TRUE(has(run.err, message)) << run.err;
    }
}

TEST(ToolConfirmation, DestructiveCommandsNeedYesWithoutATerminal) {
    ScratchDir dir;
    // The runs work on a copy because they may write beside the topology, and the last one really
    // deletes the array.
    const std::string topology = copyExample(dir, "mirror-in-state-file.json");
    // set-state asks or does not ask depending on the state wanted: a state given by number has to
    // ask just as a named one does, while "release" further down goes ahead unasked.
    const std::vector<std::vector<std::string>> destructive = {
        {"delete-array", "0/0"}, {"delete-logical-drive", "0/0/0"}, {"initialize", "0/0/0"},
        {"set-state", "0:0:0", "fail"}, {"set-state", "0:0:0", "remove"}, {"set-state", "0:0:0", "8"},
        {"reset-config", "0"}, {"delete-all-arrays", "0"}, {"set-defective", "0"},
    };
    // Taken before the refused commands, as the measure for the comparison after them.
    const std::string before = runTool({"--machine", topology, "config"}).out;
    for (const auto& args : destructive) {
        std::vector<std::string> line{"--machine", topology};
        line.insert(line.end(), args.begin(), args.end());
        const ToolRun run = runTool(line);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "");
        // The refusal tells the user how to go ahead and also that nothing has happened yet.
        EXPECT_TRUE(has(run.err, "run with --yes to go ahead; nothing was changed")) << run.err;
    }
    // The mirror resyncs meanwhile, so the state file may be written; the configuration stays.
    EXPECT_EQ(runTool({"--machine", topology, "config"}).out, before);

    const ToolRun question = runTool({"--machine", topology, "delete-array", "0/0"});
    // The volume is named by what tells it apart whatever its position: its members' serials.
    EXPECT_TRUE(has(question.err, "Delete array 0/0 (RAID 1, 4.3 GB (4.0 GiB), optimal, members 0:0:0 serial "
                                  "M0000001 and 0:0:1 serial M0000002) and its logical drive?"))
        << question.err;
    // What loses nothing asks nothing.
    EXPECT_EQ(runTool({"--machine", topology, "set-state", "0:0:2", "release"}).status, 0);
    // -y is the short form of --yes. This run comes last because it removes the array that the
    // checks above look at.
    EXPECT_EQ(runTool({"--machine", topology, "-y", "delete-array", "0/0"}).status, 0);
}

// A setting the controller accepts and does not carry out is a failure that says so.
TEST(ToolChannel, SettingsTheControllerKeepsAreFailuresThatSaySo) {
    // The controller accepts the request and goes on with 7, so its answer alone would pass for
    // success. Comparing the value kept with the value asked for is what makes this a failure.
    const ToolRun id = runTool({"set-initiator-id", "0:0", "6"});
    EXPECT_EQ(id.status, 1);
    EXPECT_EQ(id.out, "");
    EXPECT_TRUE(has(id.err, "kelpra: set-initiator-id: initiator id of channel 0:0 not changed: the controller "
                            "accepted 6 but keeps 7\n"))
        << id.err;
    // Asking for the value already in place succeeds, since what the controller keeps is then what
    // was asked for.
    EXPECT_EQ(runTool({"set-initiator-id", "0:0", "7"}).out, "initiator id of channel 0:0 is 7\n");
    const ToolRun speed = runTool({"--json", "set-transfer-speed", "0:0", "300"});
    EXPECT_EQ(speed.status, 1);
    const nlohmann::json answer = nlohmann::json::parse(speed.out);
    EXPECT_EQ(answer["data"]["carriedOut"], false);
    // -1 is the value that `show` words as "not reported". The data is filled in although the
    // command failed, so that a script can see what the controller holds now.
    EXPECT_EQ(answer["data"]["now"], -1);
    EXPECT_EQ(answer["ok"], false);
}

// The library answers return code 0 when a drive turns a MODE SELECT down; the rest of the
// record says it did, and so does the tool.
TEST(ToolDeviceRefusal, IsAFailureNamingWhatRefused) {
    // A caller that looked at the return code alone would report success here: it is 0, and the
    // refusal stands in the SCSI status and the sense data.
    const ToolRun run = runTool({"write-cache", "0:0:4", "off"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "kelpra: write-cache: the device refused the command: illegal request, invalid field in parameter list "
              "(SCSI status 0x02 check condition, sense key 0x5, ASC/ASCQ 0x26/0x00, SCSI state 0x01; return code "
              "0)\n");
    const ToolRun json = runTool({"--json", "write-cache", "0:0:4", "off"});
    EXPECT_EQ(json.status, 1);
    const nlohmann::json answer = nlohmann::json::parse(json.out);
    // SCSI status 2 is check condition, the drive's sign that its sense data holds the reason.
    EXPECT_EQ(answer["ret"]["iSCSIStatus"], 2);
    EXPECT_EQ(answer["error"]["exit"], 1);
    // No data comes with a refusal by the device, unlike the channel settings above, which report
    // the value still in force.
    EXPECT_EQ(answer["data"], nullptr);
    // The drive that takes the change still succeeds.
    EXPECT_EQ(runTool({"write-cache", "0:0:3", "on"}).status, 0);
}

// `machineVariable` goes to runTool beside the arguments; the case that fills it in gets a message
// naming KELPRA_MACHINE. `message` is a part of standard error and not the whole of it.
struct UsageCase {
    std::vector<std::string> args;
    std::string machineVariable;
    std::string message;
};

// Has no state of its own: it gives the parameterized test its name and, through TestWithParam,
// GetParam().
class ToolUsageItems : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ToolUsageItems, ExitTwoWithNothingOnStandardOutput) {
    // A wrong command line is found out before any work is done, so one body serves all the cases
    // and standard output stays empty.
    const ToolRun run = runTool(GetParam().args, GetParam().machineVariable);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(has(run.err, GetParam().message)) << run.err;
}

// A near miss gets "did you mean", a word far from all the names gets the closest one or the whole
// list. The two cases with a disk named twice differ in where it stands: right after the first or
// with another disk between, so comparing neighbours is not enough to find it.
INSTANTIATE_TEST_SUITE_P(
    Tool, ToolUsageItems,
    ::testing::Values(
        UsageCase{{"frobnicate"}, "", "kelpra: unknown subcommand 'frobnicate' (the closest is "},
        UsageCase{{"stauts"}, "", "kelpra: unknown subcommand 'stauts' (did you mean 'status'?)"},
        UsageCase{{"--machine", "x.json", "delete"}, "", "unknown subcommand 'delete' (did you mean 'delete-array'?)"},
        UsageCase{{"count"}, "/nonexistent/lab.json", "cannot load the machine '/nonexistent/lab.json' (KELPRA_MACHINE)"},
        UsageCase{{"supports", "getEvnts"}, "", "'getEvnts' is not an operation of the library (did you mean 'getEvents'?)"},
        UsageCase{{"supports", "frob"}, "", "the operations are: getControllerCount getControllerConfig"},
        UsageCase{{"create", "0", "--level", "1", "--size", "10", "0:0:3", "0:0:3"}, "", "'0:0:3' is named twice"},
        UsageCase{{"create", "0", "--level", "1e", "--size", "10", "0:0:3", "0:0:4", "0:0:3"}, "", "'0:0:3' is named twice"},
        UsageCase{{"progress", "0", "--watch", "--interval", "0"}, "", "not a number of seconds"}));

TEST(ToolVersion, ProjectVersionAndTheLibrary) {
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.status, 0);
    // The program and the library carry the same version macro, each on a line of its own, and the
    // comparison covers the whole output.
    EXPECT_EQ(run.out, std::string("kelpra ") + KELPRA_PROJECT_VERSION + "\nlibrary kelpra " + KELPRA_PROJECT_VERSION +
                           " (IRLib)\n");
}

TEST(ToolHelp, StatusComesFirst) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.status, 0);
    const size_t list = run.out.find("Subcommands:\n");
    ASSERT_NE(list, std::string::npos);
    // 13 is the length of the heading with its newline, so the eight characters are the two blanks
    // of indent and the first name. The check before it matters: from npos the position would be
    // meaningless.
    EXPECT_EQ(run.out.substr(list + 13, 8), "  status");
}

#ifdef KELPRA_MAN_PAGE
TEST(ToolManPage, GeneratedFromTheHelp) {
    const std::string page = readWhole(KELPRA_MAN_PAGE);
    EXPECT_TRUE(has(page, ".TH KELPRA \"1\"")) << page.substr(0, 200);
    EXPECT_TRUE(has(page, KELPRA_PROJECT_VERSION));
    // A heading may stand in the page with quotes or without them, and either form is accepted.
    for (const char* section : {"SUBCOMMANDS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_TRUE(has(page, std::string(".SH \"") + section + "\"") || has(page, std::string(".SH ") + section + "\n"))
            << section;
    EXPECT_TRUE(has(page, "KELPRA_MACHINE"));
    // A section per subcommand, holding its options as its own help gives them.
    const ToolRun help = runTool({"--help"});
    // The names are taken from the help itself, so a new subcommand is looked for in the page
    // without a change here.
    const std::string listing = help.out.substr(help.out.find("Subcommands:\n"));
    std::istringstream lines(listing);
    std::string line;
    int subcommands = 0;
    // Drops the heading, which is not indented and would end the loop below at once.
    std::getline(lines, line);
    // The list ends at the first line without the indent of two blanks. A listed line has to start
    // with a name right after the indent: a wrapped description with a deeper indent would yield
    // an empty name and fail.
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        EXPECT_TRUE(has(page, ".SS \"kelpra " + name + "\"")) << name;
        ++subcommands;
    }
    // Without this lower bound a changed help layout could leave the loop without a single name,
    // and the test would pass having compared nothing.
    EXPECT_GT(subcommands, 20);
    EXPECT_TRUE(has(page, "--size SIZE REQUIRED")) << "create's options";
    // No stray lines: the version's second line, an option shown as a list of lists.
    EXPECT_FALSE(has(page, "library kelpra"));
    EXPECT_FALSE(has(page, "... ..."));
    // The lab's nested subcommands with their options, and the mask named as one.
    for (const char* nested : {"kelpra lab fail", "kelpra lab insert", "kelpra lab fault add", "kelpra lab clock advance"})
        EXPECT_TRUE(has(page, ".SS \"" + std::string(nested) + "\"")) << nested;
    EXPECT_TRUE(has(page, "--size MB")) << "lab insert's options";
    // In roff \fB and \fR switch to bold and back, and \- is a minus sign. The option is bold and
    // MASK, the name of its value, is not.
    EXPECT_TRUE(has(page, "\\fB\\-\\-debug\\fR MASK"));
    EXPECT_FALSE(has(page, "/var/lib/node_exporter/")) << "the metrics folder is the unit's";
    // The unfilled text stays within 80 columns once the page indents it (by 10 at most); an
    // escape shows as one character.
    std::istringstream roff(page);
    bool unfilled = false;
    for (std::string text; std::getline(roff, text);) {
        // A line .nf turns the state on and .fi turns it off; the lines between keep it. roff does
        // not wrap text while filling is off, so a long line there would run past the edge.
        unfilled = text == ".nf" || (unfilled && text != ".fi");
        size_t shown = text.size();
        // Takes one off for each backslash, then goes on behind the character after it, so that an
        // escaped backslash is not counted twice. `\-\-size` has 8 characters and 2 escapes, which
        // makes 6 shown.
        for (size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2)) --shown;
        if (unfilled) {
            // 70 characters and an indent of at most 10 make the 80 columns.
            EXPECT_LE(shown, 70u) << text;
        }
    }
}
#endif

}  // namespace
}  // namespace kelpra::tool::testing
