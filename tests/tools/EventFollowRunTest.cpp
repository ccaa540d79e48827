// events --follow as a service runs it, on a lab that keeps its state in a file: it reports
// what arrives after it starts, names objects as they are after the change, and with a
// cursor file a restarted follow goes on where the last one stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The rows of a follow's output, the header left out.
std::vector<std::string> rows(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TIME ", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// Waits up to 30 seconds for `path` to exist: the follow's first read is done.
bool appears(const std::filesystem::path& path) {
    for (int i = 0; i < 600 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::filesystem::exists(path);
}

// Interrupts a follow once it polls: its header is printed after it has begun to take Ctrl-C.
void interruptAfterPolls(const RunningProgram& follow) {
    follow.awaitOutput("TIME ", std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(follow.pid(), SIGINT);
}

// The tool, left running while the test goes on.
std::vector<std::string> tool(std::vector<std::string> args) {
    args.insert(args.begin(), KELPRA_TOOL_PATH);
    return args;
}

nlohmann::json cursorIn(const std::filesystem::path& path) { return nlohmann::json::parse(readWhole(path)); }

class EventFollowRun : public ::testing::Test {
protected:
    void SetUp() override {
        lab = dir.file("lab.json").string();
        ASSERT_EQ(runTool({"lab", "init", lab}).status, 0);
        // Event 1 of controller 0: the hot spare failed before any follow began.
        ASSERT_EQ(kelpra({"lab", "fail", "0:0:2"}).status, 0);
        cursor = dir.file("events-0.cursor").string();
    }

    std::vector<std::string> with(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--machine", lab});
        return args;
    }
    ToolRun kelpra(const std::vector<std::string>& args) const { return runTool(with(args)); }

    ScratchDir dir;
    std::string lab;
    std::string cursor;
};

// What the queue held at the start is not news; what the creation reports is, named as the
// configuration stands after it (the new volume, not "volume at 0:0:3").
TEST_F(EventFollowRun, ReportsOnlyWhatArrivesAfterItStartsNamedAfterTheChange) {
    RunningProgram follow(tool(with({"events", "0", "--follow", "--interval", "0.05", "--cursor", cursor, "--count", "4"})));
    ASSERT_GT(follow.pid(), 0);
    ASSERT_TRUE(appears(cursor));
    EXPECT_EQ(cursorIn(cursor), nlohmann::json::parse(R"({"controller": 0, "sequence": 1})"));
    ASSERT_EQ(kelpra({"--yes", "create", "0", "--level", "1", "--size", "max", "0:0:3", "0:0:4"}).status, 0);
    const ToolRun run = follow.finish();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> got = rows(run.out);
    ASSERT_EQ(got.size(), 4u) << run.out;
    const char* expected[] = {"2            RAID status change    disk created             disk 0:0:3",
                              "3            RAID status change    disk created             disk 0:0:4",
                              "4            RAID status change    volume created           volume 0/1/1",
                              "5            RAID status change    volume status changed    volume 0/1/1"};
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(has(got[i], expected[i])) << got[i];
    EXPECT_EQ(cursorIn(cursor)["sequence"], 5);
}

TEST_F(EventFollowRun, WithoutACursorTheQueueHeldIsNotReplayed) {
    RunningProgram follow(tool(with({"events", "0", "--follow", "--interval", "0.05"})));
    interruptAfterPolls(follow);
    const ToolRun run = follow.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rows(run.out), std::vector<std::string>()) << run.out;
    // --from-start gives what the queue holds.
    const ToolRun all = kelpra({"events", "0", "--follow", "--from-start", "--count", "1"});
    EXPECT_TRUE(has(all.out, "disk status changed      disk 0:0:2")) << all.out;
}

// Stopped and started again, the follow hands on each event once: none again, none left out.
TEST_F(EventFollowRun, ARestartGoesOnFromTheCursor) {
    const ToolRun first = kelpra({"events", "0", "--follow", "--from-start", "--interval", "0.05", "--cursor", cursor,
                                  "--count", "1"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(rows(first.out).size(), 1u) << first.out;
    ASSERT_EQ(kelpra({"--yes", "create", "0", "--level", "1", "--size", "max", "0:0:3", "0:0:4"}).status, 0);
    // A cursor found wins over --from-start.
    const ToolRun second = kelpra({"events", "0", "--follow", "--from-start", "--interval", "0.05", "--cursor", cursor,
                                   "--count", "4"});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<std::string> got = rows(second.out);
    ASSERT_EQ(got.size(), 4u) << second.out;
    EXPECT_TRUE(has(got.front(), "  1     2            RAID status change    disk created")) << got.front();
    EXPECT_TRUE(has(got.back(), "  4     5            RAID status change    volume status changed")) << got.back();
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(cursorIn(cursor)["sequence"], 5);
}

// A controller whose queue holds contexts 5 and 9, met by cursors from earlier follows.
TEST(EventFollowCursor, WhatLeftTheQueueMeanwhileIsSaidAsLost) {
    struct Case {
        const char* kept;
        std::string said;
        size_t rows;
    };
    const Case cases[] = {
        {R"({"controller": 0, "sequence": 5})",
         "kelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n", 1},
        {R"({"controller": 0, "sequence": 3})",
         "kelpra: events: 1 event was lost: the queue goes from sequence 3 to 5\n"
         "kelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n",
         2},
        // The queue held nothing when the cursor was made: all it holds now is new.
        {R"({"controller": 0, "sequence": null})",
         "kelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n", 2},
        {R"({"controller": 0, "sequence": 9})", "", 0},
        // A controller that numbers afresh has nothing at or after the cursor.
        {R"({"controller": 0, "sequence": 700})",
         "kelpra: events: the controller numbers its events afresh: the queue holds sequence 5 to 9, the follow had "
         "reached 700\nkelpra: events: 3 events were lost: the queue goes from sequence 5 to 9\n",
         2},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string topology = dir.write("gap.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
            "devices": [{"target": 0}], "events": [{"code": 2, "context": 5, "data": "0000000000000000"},
                                                   {"code": 2, "context": 9, "data": "0000000000000000"}]}}]})")
                                         .string();
        const std::string cursor = dir.write("c", c.kept).string();
        std::vector<std::string> args{"--machine", topology, "events", "0", "--follow", "--interval", "0.05",
                                      "--cursor", cursor};
        if (c.rows > 0)
            args.insert(args.end(), {"--count", std::to_string(c.rows)});
        RunningProgram follow(tool(args));
        if (c.rows == 0)
            interruptAfterPolls(follow);
        const ToolRun run = follow.finish();
        EXPECT_EQ(run.status, 0) << c.kept;
        EXPECT_EQ(run.err, c.said) << c.kept;
        EXPECT_EQ(rows(run.out).size(), c.rows) << c.kept << "\n" << run.out;
        EXPECT_EQ(cursorIn(cursor)["sequence"], 9) << c.kept;
    }
}

TEST(EventFollowCursor, ACursorFileThatCannotBeTakenIsNamed) {
    ScratchDir dir;
    dir.write("garbage", "sequence 5\n");
    dir.write("other", R"({"controller": 1, "sequence": 5})");
    std::filesystem::create_directory(dir.file("folder"));
    struct Case {
        std::string file;
        std::string said;
    };
    const Case cases[] = {
        {"garbage", "does not hold a cursor ({\"controller\": N, \"sequence\": N or null})"},
        {"other", "is for controller 1, not 0"},
        {"folder", "is not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file).string();
        const ToolRun run = runTool({"events", "0", "--follow", "--cursor", path});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "") << c.file;
        EXPECT_EQ(run.err, "kelpra: events: the cursor file " + path + " " + c.said + "\n");
    }
    for (const char* option : {"--cursor", "--from-start"}) {
        std::vector<std::string> args{"events", "0", option};
        if (std::string(option) == "--cursor")
            args.push_back(dir.file("c").string());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_TRUE(run.err.starts_with(std::string("kelpra: events: ") + option + " requires --follow\n")) << run.err;
    }
}

}  // namespace
}  // namespace kelpra::tool::testing
