// The built program against the built-in lab and small topologies: what it prints, on which
// stream, and with which exit status.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <nlohmann/json.hpp>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

// Visits this node and the siblings after it, and goes down into the children of each, so starting
// from the root it covers the whole tree. A null node gives 0, which both ends the descent at a
// leaf and answers for a document without a root. Names are compared exactly, case included.
int countElements(xmlNode* node, const char* name) {
    int count = 0;
    for (; node != nullptr; node = node->next) {
        // The type is tested first because libxml2 gives text and comment nodes names too ("text",
        // "comment"), and those must not count as elements.
        if (node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0)
            ++count;
        // Outside the condition on purpose: a matching element is searched as well, so one nested
        // in another of the same name adds its own 1.
        count += countElements(node->children, name);
    }
    return count;
}

// The number of `name` elements in the document, or -1 when it does not parse.
int elementsIn(const std::string& document, const char* name) {
    // The length is passed along, so the parser does not look for a terminating zero. The options
    // forbid network access and keep libxml2 from printing, which leaves the null result as the
    // only sign of a malformed document.
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Kept apart from 0, which means that the document parsed but holds no such element.
    if (doc == nullptr)
        return -1;
    // Counted before the document is freed, since the nodes and their names belong to it.
    const int count = countElements(xmlDocGetRootElement(doc), name);
    xmlFreeDoc(doc);
    return count;
}

TEST(ToolConfig, DocumentOfTheLabParsesPlainAndIndented) {
    const ToolRun plain = runTool({"config"});
    // An assertion, not an expectation: without a successful run there is no document worth
    // parsing, and the tool's own message explains why.
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: nothing, not even an XML declaration, may come before the root element.
    EXPECT_EQ(plain.out.rfind("<System>\n", 0), 0u);
    EXPECT_EQ(elementsIn(plain.out, "Controller"), 2);
    EXPECT_EQ(elementsIn(plain.out, "LogicalDrive"), 2);

    const ToolRun pretty = runTool({"config", "--pretty"});
    ASSERT_EQ(pretty.status, 0) << pretty.err;
    // A line break and two spaces: a Controller starts its own line, one level in.
    EXPECT_NE(pretty.out.find("\n  <Controller "), std::string::npos);
    // Indenting must not lose or repeat a drive. It also has to leave the text parseable: a broken
    // document would give -1, which no count from a parsed one can equal.
    EXPECT_EQ(elementsIn(pretty.out, "HardDrive"), elementsIn(plain.out, "HardDrive"));
}

// Reads of the lab whose answers do not move with the clock.
struct ReadCase {
    std::vector<std::string> args;
    // The whole of standard output, final newline included; it is compared for equality, not
    // searched.
    std::string out;
};

// Adds no state of its own; it only ties the parameter type to the suite, so that each ReadCase
// runs as a separate test.
class ToolReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ToolReads, PrintTheAnswerAlone) {
    const ToolRun run = runTool(GetParam().args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
}

// An answer of "no" or "not changeable" is still an answer: these cases expect exit status 0 like
// the others, with nothing on standard error. Only answers that are the same on every run belong
// here, since the text must match exactly.
INSTANTIATE_TEST_SUITE_P(Lab, ToolReads,
                         ::testing::Values(ReadCase{{"count"}, "2\n"}, ReadCase{{"driver-version", "0"}, "1.09.05\n"},
                                           ReadCase{{"progress", "0"}, "0/0/0: no operation under way\n"},
                                           ReadCase{{"write-cache", "0:0:0", "show"}, "on\n"},
                                           ReadCase{{"write-cache", "0:0:3", "show"}, "off\n"},
                                           ReadCase{{"write-cache", "0:0:4", "show"}, "not changeable\n"},
                                           ReadCase{{"supports", "getEvents"}, "yes\n"},
                                           ReadCase{{"supports", "deleteArray"}, "no\n"},
                                           ReadCase{{"identify", "0:0:3", "on"}, "identify 0:0:3 switched on\n"}));

// Command lines the tool cannot take: exit 2, a message, and nothing on standard output.
struct UsageCase {
    std::vector<std::string> args;
    // A part of the message, found anywhere on standard error, so the wording around it may change
    // without touching the case.
    std::string message;
};

class ToolUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ToolUsage, ExitsTwoWithAMessage) {
    const ToolRun run = runTool(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The status alone would not tell the reason, because a confirmation that is not given also
    // ends with 2.
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// Several cases sit just past a limit: ids run from 0 to 254, so 255 is refused, and 0x1g fails on
// its last digit. A machine file that cannot be loaded counts as a usage error too, and exits with
// 2 rather than 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ToolUsage,
    ::testing::Values(UsageCase{{}, "subcommand is required"}, UsageCase{{"count", "extra"}, "not expected: extra"},
                      UsageCase{{"progress"}, "ADAPTER is required"},
                      UsageCase{{"progress", "0:0"}, "'0:0' is not an adapter"},
                      UsageCase{{"progress", "255"}, "'255' is not an id (decimal, 0 to 254)"},
                      UsageCase{{"set-state", "0:0:x", "fail"}, "'0:0:x': 'x' is not an id"},
                      UsageCase{{"set-state", "0:0:3", "sleep"}, "'sleep' is not a state"},
                      UsageCase{{"delete-array", "0:1/2"}, "mixes ':' and '/'"},
                      UsageCase{{"identify", "0:0", "on"}, "'0:0' is not an adapter (adapter), a device"},
                      UsageCase{{"create", "0", "--level", "5", "--size", "10", "0:0:3", "0:0:4"}, "--level"},
                      UsageCase{{"create", "0", "--level", "1", "--size", "-1", "0:0:3", "0:0:4"}, "not a size"},
                      UsageCase{{"create", "0", "--level", "1", "--size", "10", "0:0:3", "0/1"},
                                "'0/1' is not a device"},
                      UsageCase{{"write-cache", "0:0:3", "maybe"}, "SWITCH"},
                      UsageCase{{"--debug", "0x1g", "count"}, "not a 32-bit mask"},
                      UsageCase{{"--machine", "/nonexistent/topology.json", "count"}, "cannot load the machine"}));

// Operations the library refuses: exit 1 and one line naming the return code's meaning.
struct FailureCase {
    std::vector<std::string> args;
    // The complete line without its newline, which the test adds.
    std::string line;
};

class ToolFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ToolFailures, ExitOneWithTheMeaning) {
    const ToolRun run = runTool(GetParam().args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Equality over the whole stream, so a second line of output would fail the case as much as a
    // wrong word.
    EXPECT_EQ(run.err, GetParam().line + "\n");
}

// The return code in brackets differs from case to case, while the exit status stays 1. The cases
// meant to reach the library's own checks carry --yes, which answers the confirmation. The create
// with 0:0:9 does without it, because the missing device is reported before any question. Check 3
// shows a limit: RAID 1E needs 3 to 6 disks and gets 2.
INSTANTIATE_TEST_SUITE_P(
    Lab, ToolFailures,
    ::testing::Values(
        FailureCase{{"progress", "5"}, "kelpra: progress: there is no controller 5; the controllers are 0 and 1 (return code -2)"},
        FailureCase{{"set-state", "0:0:5", "fail"},
                    "kelpra: set-state: not supported for this object (return code -1)"},
        FailureCase{{"--yes", "create", "0", "--level", "1e", "--size", "1000", "0:0:3", "0:0:4"},
                    "kelpra: create: logical drive refused, check 3: wrong member count (RAID 1 takes 2 disks, RAID 1E "
                    "3 to 6) (return code -2)"},
        FailureCase{{"--yes", "create", "0", "--level", "1", "--size", "1000", "0:0:2", "0:0:3"},
                    "kelpra: create: logical drive refused, check 6: a member is not a free disk (in use, a hot spare, "
                    "or not answering) (return code -2)"},
        // Addresses are checked before the library is called: the object must be there, in
        // the array written, and of the kind the subcommand takes.
        FailureCase{{"write-cache", "0:0:5", "on"},
                    "kelpra: write-cache: 0:0:5 is a tape drive, not a hard drive; the hard drives of controller 0 are "
                    "0:0:0, 0:0:1, 0:0:2, 0:0:3 and 0:0:4 (return code -2)"},
        FailureCase{{"show", "1/5/0"},
                    "kelpra: show: there is no logical drive 1/5/0 on controller 1; its logical drive is 1/0/0 (return "
                    "code -2)"},
        FailureCase{{"--yes", "delete-logical-drive", "0/1/0"},
                    "kelpra: delete-logical-drive: there is no logical drive 0/1/0 on controller 0; its logical drive "
                    "is 0/0/0 (return code -2)"},
        FailureCase{{"identify", "0:0:8", "on"},
                    "kelpra: identify: 0:0:8 is an enclosure processor, not a hard drive; the hard drives of controller "
                    "0 are 0:0:0, 0:0:1, 0:0:2, 0:0:3 and 0:0:4 (return code -2)"},
        FailureCase{{"set-initiator-id", "0:3", "6"},
                    "kelpra: set-initiator-id: there is no channel 0:3 on controller 0; its channel is 0:0 (return code "
                    "-2)"},
        FailureCase{{"create", "0", "--level", "1", "--size", "1000", "0:0:3", "0:0:9"},
                    "kelpra: create: there is no device 0:0:9 on controller 0; its devices are 0:0:0, 0:0:1, 0:0:2, "
                    "0:0:3, 0:0:4, 0:0:5 and 0:0:8 (return code -2)"},
        FailureCase{{"identify", "1:0:3", "on"}, "kelpra: identify: not supported for this object (return code -1)"}));

// A controller whose firmware or driver fails a request the operation needs.
TEST(ToolFailures, ControllerAndDriverErrorsNameTheirCodes) {
    ScratchDir dir;
    // Only the ports member, without the outer braces, so that each file below can wrap the same
    // two-disk mirror and append its own list of faults.
    const std::string ports = R"("ports": [{"port": 0, "driver": "hbampi", "controller": {
        "devices": [{"target": 0}, {"target": 1}], "volumes": [{"target": 0, "members": [0, 1]}]}}])";
    // The page write of the attendance mode, and every RAID action.
    const std::string firmware = dir.write("firmware.json", "{" + ports + R"(, "faults": [{"kind": "iocStatus",
        "function": 4, "action": 4, "iocStatus": "0x0007", "logInfo": "0x31120101", "every": true}]})");
    const std::string driver = dir.write("driver.json", "{" + ports + R"(, "faults": [{"kind": "driverError",
        "function": "0x15", "error": 31, "every": true}]})");

    const ToolRun refused = runTool({"--machine", firmware, "attendance", "0", "unattended"});
    EXPECT_EQ(refused.status, 1);
    // Both hexadecimal codes are the ones set in the fault. A refusal by the controller gives
    // return code -5, whereas the driver errors below give -4.
    EXPECT_EQ(
        refused.err,
        "kelpra: attendance: the controller answered IOCStatus 0x0007 with log info 0x31120101 (return code -5)\n");

    // With --yes the run gets past the confirmation to the request that is set to fail.
    const ToolRun failed = runTool({"--machine", driver, "--yes", "delete-array", "0/0"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "kelpra: delete-array: the driver request failed with Windows error 31 (ERROR_GEN_FAILURE: a device attached to the system is not functioning) (return code -4)\n");

    // An event log the driver cannot hand over is a failure, not an empty log.
    const std::string events = dir.write("events.json", "{" + ports + R"(, "faults": [{"kind": "driverError",
        "driverFunction": 12, "error": 1117, "every": true}]})");
    const ToolRun unread = runTool({"--machine", events, "events", "0"});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.out, "");
    EXPECT_EQ(unread.err, "kelpra: events: the driver request failed with Windows error 1117 (ERROR_IO_DEVICE: the request could not be performed because of an I/O device error) (return code -4)\n");
}

TEST(ToolJson, ResultRecordForSuccessAndFailure) {
    const ToolRun count = runTool({"--json", "count"});
    ASSERT_EQ(count.status, 0) << count.err;
    // The parser throws on anything beyond one JSON value, so standard output must hold the record
    // and nothing else.
    const nlohmann::json answer = nlohmann::json::parse(count.out);
    EXPECT_EQ(answer["command"], "count");
    EXPECT_EQ(answer["ok"], true);
    // The record carries both "error" and "data"; the one that does not apply is null, here the
    // error and in the failure below the data.
    EXPECT_EQ(answer["error"], nullptr);
    EXPECT_EQ(answer["data"], 2);
    // Pins the number of members in the result structure; adding or dropping one has to be matched
    // here.
    EXPECT_EQ(answer["ret"].size(), 14u);
    EXPECT_EQ(answer["ret"]["iReturnCode"], 0);

    const ToolRun refused =
        runTool({"--json", "--yes", "create", "0", "--level", "1e", "--size", "1000", "0:0:3", "0:0:4"});
    EXPECT_EQ(refused.status, 1);
    // With --json a failure is reported on standard output as well, unlike the plain runs above,
    // which leave that stream empty.
    const nlohmann::json failure = nlohmann::json::parse(refused.out);
    EXPECT_EQ(failure["ret"]["iReturnCode"], -2);
    // The number of the failed check, the same 3 that the message names.
    EXPECT_EQ(failure["ret"]["iAPIReturnCode"], 3);
    EXPECT_EQ(failure["ok"], false);
    EXPECT_EQ(failure["data"], nullptr);
    EXPECT_EQ(failure["error"]["exit"], 1);
    EXPECT_NE(failure["error"]["message"].get<std::string>().find("check 3: wrong member count"), std::string::npos);
}

TEST(ToolMachine, OptionWinsOverTheVariableWhichWinsOverTheLab) {
    ScratchDir dir;
    // The three sources give different counts, 1 here, 0 for the empty list and 2 for the lab, so
    // the printed number alone tells which machine was used.
    const std::string one = dir.write("one.json", R"({"ports": [{"port": 3, "driver": "hbampi", "controller": {}}]})");
    const std::string none = dir.write("none.json", R"({"ports": []})");

    EXPECT_EQ(runTool({"count"}, one).out, "1\n");
    EXPECT_EQ(runTool({"--machine", none, "count"}, one).out, "0\n");
}

TEST(ToolDebug, MaskHoldsForTheWholeRun) {
    const ToolRun run = runTool({"--debug", "0x20", "driver-version", "0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1.09.05\n");
    // These lines come when the library's objects are torn down, so finding them shows that the
    // mask was still in force at the end. They go to standard error and leave the answer alone on
    // standard output.
    EXPECT_NE(run.err.find("Destructing Adapter\n"), std::string::npos);
    EXPECT_NE(run.err.find("Destructing RaidLib\n"), std::string::npos);
    // Creating the same objects must leave no trace under this mask, so the mask selects messages
    // rather than switching them all on.
    EXPECT_EQ(run.err.find("Constructing"), std::string::npos);
}

// The registry alone gives the count: not one driver request ("Return Code =" under 0x0400).
TEST(ToolDebug, CountSendsNoDriverRequest) {
    const ToolRun run = runTool({"--debug", "0x400", "count"});
    EXPECT_EQ(run.status, 0);
    // The same text as the plain count of the lab: a debug mask does not alter the answer.
    EXPECT_EQ(run.out, "2\n");
}

}  // namespace
}  // namespace kelpra::tool::testing
