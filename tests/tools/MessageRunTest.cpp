// What the built program says when it cannot do what was asked: every line on standard error
// starts with "kelpra: " and names the subcommand, in words a person understands; with --json
// the same run prints one document on standard output and nothing else.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

struct MessageCase {
    std::vector<std::string> args;
    int status;
    std::string first;  // the first line on standard error
};

class ToolMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ToolMessages, EveryLineNamesTheToolAndTheSubcommand) {
    const MessageCase& c = GetParam();
    const ToolRun run = runTool(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> said = lines(run.err);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), c.first);
    for (const std::string& line : said) EXPECT_TRUE(line.starts_with("kelpra: ")) << line;

    // The same command line with --json: one document, with the message and the exit status.
    std::vector<std::string> json{"--json"};
    json.insert(json.end(), c.args.begin(), c.args.end());
    const ToolRun answered = runTool(json);
    EXPECT_EQ(answered.status, c.status);
    const nlohmann::json document = nlohmann::json::parse(answered.out);
    EXPECT_EQ(document["ok"], false);
    EXPECT_EQ(document["error"]["exit"], c.status);
    EXPECT_EQ("kelpra: " + (document["command"].is_null() ? "" : document["command"].get<std::string>() + ": ") +
                  document["error"]["message"].get<std::string>(),
              c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, ToolMessages,
    ::testing::Values(
        MessageCase{{"events", "1", "--follow", "--count", "-1"}, 2,
                    "kelpra: events: --count: '-1' is not a number of events (a whole number from 1 to 4294967295)"},
        MessageCase{{"events", "1", "--count", "3"}, 2, "kelpra: events: --count requires --follow"},
        MessageCase{{"events", "1", "--interval", "3"}, 2, "kelpra: events: --interval requires --follow"},
        MessageCase{{"progress", "1", "--interval", "3"}, 2, "kelpra: progress: --interval requires --watch"},
        MessageCase{{"--machine", "", "count"}, 2, "kelpra: count: --machine: the file name is empty; name a topology file"},
        MessageCase{{"metrics", "--output", ""}, 2,
                    "kelpra: metrics: --output: the file name is empty; leave --output out for standard output"},
        MessageCase{{"status", "--bogus"}, 2, "kelpra: status: unknown option '--bogus'"},
        MessageCase{{"events", "0", "--follow", "--cursr", "c"}, 2,
                    "kelpra: events: unknown option '--cursr' (did you mean '--cursor'?)"},
        MessageCase{{"--yes", "set-state", "0:0:3", "256"}, 2,
                    "kelpra: set-state: STATE: '256' is not a state set-state takes: hotspare (133), online (137), "
                    "fail (8), remove (0) or release (129)"},
        MessageCase{{"show"}, 2, "kelpra: show: ADDRESS is required"},
        MessageCase{{"--debug", "x", "count"}, 2,
                    "kelpra: count: --debug: 'x' is not a 32-bit mask (decimal or 0x hexadecimal)"},
        MessageCase{{"--machine", "/tmp", "count"}, 2,
                    "kelpra: count: cannot load the machine '/tmp' (--machine): /tmp is a directory, not a topology file"}),
    [](const auto& testInfo) { return "case" + std::to_string(testInfo.index); });

// A nested subcommand is named in full.
TEST(ToolMessages, NestedSubcommandsAreNamedInFull) {
    const ToolRun run = runTool({"lab", "fault", "add"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "kelpra: lab fault add: FIELD is required\n"
              "kelpra: lab fault add: run 'kelpra lab fault add --help' for more information\n");
}

TEST(ToolMessages, TopologyThatIsNotJsonIsNamedWithItsLineAndColumn) {
    ScratchDir dir;
    const std::string path = dir.write("broken.json", "{\n  \"ports\": [\n    {,}\n  ]\n}\n").string();
    const ToolRun run = runTool({"--machine", path, "count"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("kelpra: count: cannot load the machine '" + path + "' (--machine): " + path +
                                    ": not valid JSON at line 3, column 6: "))
        << run.err;
    const std::string cut = dir.write("cut.json", "{\"ports\": [").string();
    EXPECT_NE(runTool({"--machine", cut, "count"}).err.find(": not valid JSON at line 1, column 12: "), std::string::npos);
}

// A port the device map cannot hold is refused with its path; one the library does not look
// at (16 and up) is a machine that can exist.
TEST(ToolMessages, APortOutsideTheDeviceMapIsRefusedWithItsPath) {
    ScratchDir dir;
    const std::string path = dir.write("port.json", R"({"ports": [{"port": 256, "driver": "hbampi", "controller": {}}]})");
    const ToolRun run = runTool({"--machine", path, "check"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "KELPRA UNKNOWN - cannot load the machine '" + path + "' (--machine): " + path +
                           ": ports[0].port: must be 0 to 255: the registry's SCSI device map numbers a port in one "
                           "byte\n");
    const std::string unseen = dir.write("unseen.json", R"({"ports": [{"port": 99, "driver": "hbampi", "controller": {}}]})");
    EXPECT_EQ(runTool({"--machine", unseen, "count"}).out, "0\n");
}

// The library writes its transport trace line to standard output; with --json the tool keeps
// that stream for its document alone.
TEST(ToolJson, TraceLinesStayOffStandardOutput) {
    const ToolRun run = runTool({"--json", "--debug", "0x400", "driver-version", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["data"], "1.09.05");
    EXPECT_NE(run.err.find("Return Code = 0\n"), std::string::npos);
    // Without --json the line stays where the library puts it.
    EXPECT_NE(runTool({"--debug", "0x400", "driver-version", "0"}).out.find("Return Code = 0\n"), std::string::npos);
}

// Absent values are null, never left out: a volume without a resync.
TEST(ToolJson, AbsentValuesAreNull) {
    const nlohmann::json status = nlohmann::json::parse(runTool({"--json", "status"}).out);
    const nlohmann::json& mirror = status["data"]["controllers"][0]["volumes"][0];
    ASSERT_EQ(mirror["address"], "0/0/0");
    ASSERT_TRUE(mirror.contains("resync"));
    EXPECT_TRUE(mirror["resync"].is_null());
    EXPECT_EQ(status["data"]["controllers"][1]["volumes"][0]["resync"]["percent"], 25);
    const nlohmann::json count = nlohmann::json::parse(runTool({"--json", "--yes", "initialize", "0/0/0"}).out);
    EXPECT_TRUE(count.contains("data"));
    EXPECT_TRUE(count["data"].is_null());
}

// A command that is not confirmed still answers one document.
TEST(ToolJson, UnconfirmedCommandAnswersToo) {
    const ToolRun run = runTool({"--json", "delete-array", "0/0"});
    EXPECT_EQ(run.status, 2);
    const nlohmann::json document = nlohmann::json::parse(run.out);
    EXPECT_EQ(document["command"], "delete-array");
    EXPECT_EQ(document["error"]["exit"], 2);
}

// A follow or watch that is refused before it streams answers as its stream would: one
// document on one line, whatever refused it.
TEST(ToolJson, RefusedStreamsAnswerOneLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--json", "events", "7", "--follow"}, 1},
        {{"--json", "progress", "7", "--watch"}, 1},
        {{"--json", "--machine", "/nonexistent/lab.json", "events", "0", "--follow"}, 2},
        {{"--json", "events", "0", "--follow", "--count", "0"}, 2},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1];
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
    }
}

}  // namespace
}  // namespace kelpra::tool::testing
