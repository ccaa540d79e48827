// events --follow handing each new event to an administrator's program and to syslog, as
// the built program does it on a state-file lab whose mirror lost a member: the program gets
// the event in its environment and on standard input, one that fails or hangs is reported
// and the follow goes on; syslog messages are read from a datagram socket the test owns.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

// A mirror of targets 0 and 1 with the spare 2; the rebuild onto the spare takes a moment.
constexpr const char* kMirror = R"({ "stateFile": "lab.state.json", "ports": [ { "port": 0, "driver": "hbampi",
  "controller": { "resyncRate": 20000000,
    "devices": [ { "target": 0, "serial": "S0", "sizeMB": 2048 }, { "target": 1, "serial": "S1", "sizeMB": 2048 },
                 { "target": 2, "serial": "S2", "sizeMB": 2048 } ],
    "hotSpares": [2],
    "volumes": [ { "target": 0, "type": "RAID1", "members": [0, 1] } ] } } ] })";

// Where the test's unix sockets go: its scratch directory under the build tree when their
// paths fit a socket address; from a clone deep in the file system, /tmp, the one place a test
// still writes outside the build tree, as the tool takes only socket paths (no abstract names).
std::filesystem::path socketParent() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const size_t longest = (base / "kelpra-tool-XXXXXX" / "no-daemon").string().size();
    return longest < sizeof(sockaddr_un{}.sun_path) ? base : std::filesystem::path("/tmp");
}

class EventHookRun : public ::testing::Test {
protected:
    void SetUp() override {
        machine = dir.write("lab.json", kMirror).string();
        const ToolRun failed = kelpra({"--yes", "set-state", "0:0:1", "fail"});
        ASSERT_EQ(failed.status, 0) << failed.err;
    }

    ToolRun kelpra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--machine", machine});
        return runTool(args);
    }

    // A shell script that the tool runs as the program.
    std::string script(const std::string& name, const std::string& body) {
        const std::filesystem::path path = dir.write(name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path.string();
    }

    ScratchDir dir;
    ScratchDir sockets{socketParent()};
    std::string machine;
};

TEST_F(EventHookRun, ProgramGetsEachEventInItsEnvironmentAndOnStandardInput) {
    const std::string log = dir.file("hook.log").string();
    const std::string hook = script("hook", "{ echo \"args=$# controller=$KELPRA_CONTROLLER sequence=$KELPRA_SEQUENCE "
                                            "event=$KELPRA_EVENT/$KELPRA_EVENT_CODE reason=$KELPRA_REASON/"
                                            "$KELPRA_REASON_CODE object=$KELPRA_OBJECT data=$KELPRA_DATA\"; cat; } >> " +
                                                log + "\n");
    const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "2", "--program", hook, "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::stringstream lines(readWhole(log));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line,
              "args=0 controller=0 sequence=1 event=RAID status change/11 reason=disk status changed/8 object=disk 0:0:1 "
              "data=VolumeTargetID=0 VolumeBus=0 PhysDiskNum=1 ASC=0 ASCQ=0");
    std::getline(lines, line);
    const nlohmann::json input = nlohmann::json::parse(line);
    EXPECT_EQ(input["controller"], 0);
    EXPECT_EQ(input["sequence"], 1);
    EXPECT_EQ(input["event"]["name"], "RAID status change");
    EXPECT_EQ(input["reason"]["name"], "disk status changed");
    EXPECT_EQ(input["object"], "disk 0:0:1");
    EXPECT_EQ(input["data"]["PhysDiskNum"], 1);
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("args=0 controller=0 sequence=2 event=RAID status change/11 reason=volume status changed/3",
                         0),
              0u)
        << line;
}

// What the program prints goes to the tool's standard error, with --json or without: the
// rows stay rows and the JSON lines stay JSON.
TEST_F(EventHookRun, WhatTheProgramPrintsStaysOutOfTheRows) {
    const std::string hook = script("noisy", "echo \"noise $KELPRA_SEQUENCE\"\necho \"more noise\" >&2\n");
    for (const bool json : {true, false}) {
        std::vector<std::string> args{"events", "--follow", "--from-start", "--interval", "0.1", "--count", "2", "--program", hook, "0"};
        if (json)
            args.insert(args.begin(), "--json");
        const ToolRun run = kelpra(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("noise"), std::string::npos) << run.out;
        std::stringstream lines(run.out);
        int rows = 0;
        for (std::string line; std::getline(lines, line); ++rows)
            EXPECT_TRUE(!json || nlohmann::json::accept(line)) << line;
        EXPECT_EQ(rows, json ? 2 : 3) << run.out;  // without --json, a header first
        EXPECT_NE(run.err.find("noise 1\nmore noise\nnoise 2\nmore noise\n"), std::string::npos) << run.err;
    }
}

// Whether process `pid` still runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// A program that runs past its time is ended with the processes it started.
TEST_F(EventHookRun, AProgramPastItsTimeIsEndedWithWhatItStarted) {
    const std::string started = dir.file("started").string();
    const std::string hook = script("spawns", "sleep 30 &\necho $! > " + started + "\nsleep 30\n");
    const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "1", "--program", hook,
                                "--program-timeout", "0.3", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("still running after 0.3 s; killed"), std::string::npos) << run.err;
    const pid_t child = static_cast<pid_t>(std::stol("0" + readWhole(started)));
    ASSERT_GT(child, 0);
    for (int wait = 0; wait < 100 && running(child); ++wait) ::usleep(20000);
    EXPECT_FALSE(running(child)) << "the program's child " << child << " outlived it";
    if (running(child))
        ::kill(child, SIGKILL);
}

// No descriptor of the tool (its kept standard output under --json, the syslog socket, a
// lock) reaches the program: it holds what the same program started by the test holds.
TEST_F(EventHookRun, TheProgramGetsNoDescriptorButItsStandardStreams) {
    const std::string listing = dir.file("fds.txt").string();
    const std::string hook = script("fds", "exec ls -l /proc/self/fd | sed -n 's/.* \\([0-9]*\\) -> .*/\\1/p' > " +
                                               listing + "\n");
    const ToolRun run = kelpra({"--json", "events", "--follow", "--from-start", "--interval", "0.1", "--count", "1", "--syslog",
                                "--syslog-socket", sockets.file("no-daemon").string(), "--program", hook, "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string underTool = readWhole(listing);
    const ToolRun alone = runProgram({hook}, "", false, {});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(underTool, readWhole(listing));
}

TEST_F(EventHookRun, FailingHangingAndMissingProgramsAreSaidAndTheFollowGoesOn) {
    struct Case {
        std::string program;
        std::string said;
    };
    const Case cases[] = {
        {script("fails", "exit 3\n"), "exited with status 3"},
        {script("hangs", "sleep 30\n"), "still running after 0.3 s; killed"},
        {dir.file("missing").string(), "could not be started: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "3", "--program", c.program,
                                    "--program-timeout", "0.3", "0"});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.program;
        EXPECT_EQ(run.status, 0) << run.err;
        // Every event is printed, and for each the program's end is said.
        EXPECT_NE(run.out.find("  3     3 "), std::string::npos) << run.out;
        for (int sequence = 1; sequence <= 3; ++sequence) {
            const std::string line = "kelpra: events: program " + c.program + ", event " + std::to_string(sequence) +
                                     ": " + c.said + "\n";
            EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        }
    }
}

// What a program leaves running ends with it: children in its group after it exits, and a
// grandchild in a session of its own after its timeout.
TEST_F(EventHookRun, WhatTheProgramLeavesRunningEndsWithIt) {
    const std::string pids = dir.file("pids").string();
    const std::string leaves = script("leaves", "sleep 300 &\necho $! >> " + pids + "\nsleep 300 &\necho $! >> " + pids +
                                                    "\nexit 0\n");
    const std::string hangs = script("hangs", "setsid sh -c 'echo $$ >> " + pids + "; exec sleep 300' &\nsleep 300\n");
    for (const std::string& program : {leaves, hangs}) {
        const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "1", "--program", program,
                                    "--program-timeout", "1", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::stringstream lines(readWhole(pids));
    int ended = 0;
    for (pid_t pid = 0; lines >> pid; ++ended)
        EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "process " << pid << " still runs";
    EXPECT_EQ(ended, 3);
}

// A unix datagram socket of the test's own, standing in for the syslog daemon's /dev/log.
class SyslogSocket {
public:
    explicit SyslogSocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SyslogSocket() { close(fd_); }
    SyslogSocket(const SyslogSocket&) = delete;
    SyslogSocket& operator=(const SyslogSocket&) = delete;

    bool bound() const { return bound_; }

    // The messages sent so far, one datagram each.
    std::vector<std::string> received() {
        std::vector<std::string> messages;
        char buffer[8192];
        ssize_t got = 0;
        while ((got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0)
            messages.emplace_back(buffer, static_cast<size_t>(got));
        return messages;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

TEST_F(EventHookRun, SyslogGetsOneDaemonMessagePerEventWithItsSeverity) {
    SyslogSocket daemon(sockets.file("log").string());
    ASSERT_TRUE(daemon.bound());
    // Five events: the member failed, the volume degraded, the spare went in, the rebuild
    // started and ended.
    const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "5", "--syslog",
                                "--syslog-socket", sockets.file("log").string(), "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> messages = daemon.received();
    ASSERT_EQ(messages.size(), 5u);
    const std::regex form(R"(<([0-9]+)>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} kelpra\[[0-9]+\]: )"
                          R"(controller 0 event ([0-9]+): RAID status change, [^\n]+)");
    for (size_t i = 0; i < messages.size(); ++i) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(messages[i], parts, form)) << messages[i];
        EXPECT_EQ(std::stoi(parts[1]) / 8, 3) << "facility daemon: " << messages[i];
        EXPECT_EQ(parts[2], std::to_string(i + 1)) << messages[i];
    }
    // The failed member is an error (daemon.err = 27), the end of the rebuild a notice (29).
    EXPECT_EQ(messages[0].substr(0, 4), "<27>") << messages[0];
    EXPECT_NE(messages[0].find("disk status changed, disk 0:0:1 (disk 0:0:1 now failed)"), std::string::npos)
        << messages[0];
    EXPECT_EQ(messages[4].substr(0, 4), "<29>") << messages[4];
    EXPECT_NE(messages[4].find("volume status changed, volume 0/0/0 (volume 0/0 now optimal)"), std::string::npos)
        << messages[4];
}

TEST_F(EventHookRun, ASyslogThatCannotBeReachedIsSaidAndTheFollowGoesOn) {
    const std::string nowhere = sockets.file("no-daemon").string();
    const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "2", "--syslog",
                                "--syslog-socket", nowhere, "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  2     2 "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kelpra: events: syslog, event 2: " + nowhere + ": No such file or directory\n"),
              std::string::npos)
        << run.err;
}

// A daemon that reads no more: each message is dropped and said at once, the follow goes on.
TEST_F(EventHookRun, ASyslogThatTakesNoMoreIsSaidAndTheFollowGoesOn) {
    const std::string path = sockets.file("full").string();
    SyslogSocket daemon(path);
    ASSERT_TRUE(daemon.bound());
    const int client = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    while (sendto(client, "x", 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), sizeof address) == 1) {
    }
    close(client);
    const ToolRun run = kelpra({"events", "--follow", "--from-start", "--interval", "0.1", "--count", "2", "--syslog",
                                "--syslog-socket", path, "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  2     2 "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("kelpra: events: syslog, event 2: " + path +
                           ": the daemon takes no more messages now (its socket is full); this one was dropped\n"),
              std::string::npos)
        << run.err;
}

TEST_F(EventHookRun, HooksNeedFollow) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"events", "--program", "/bin/true", "0"},
             {"events", "--syslog", "0"},
             {"events", "--follow", "--program-timeout", "1", "0"},
             {"events", "--follow", "--syslog-socket", "/dev/log", "0"},
         }) {
        const ToolRun run = kelpra(args);
        EXPECT_EQ(run.status, 2) << args[1];
        EXPECT_NE(run.err.find(" requires "), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace kelpra::tool::testing
