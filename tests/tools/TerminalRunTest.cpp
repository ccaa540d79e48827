// The built program on a terminal of its own (a pseudo-terminal): the progress bar, the
// confirmation prompt and Ctrl-C.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

struct TerminalRun {
    int status = -1;
    std::string screen;  // everything the program wrote to its terminal, echo included
};

// A step of the conversation: once `awaiting` has appeared on the screen and `pause`
// seconds have passed after it, type `keys`.
struct Step {
    std::string awaiting;
    std::string keys;
    double pause = 0;
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::vector<Step>& steps = {},
                          int timeoutSeconds = 20) {
    std::vector<std::string> words{KELPRA_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    TerminalRun run;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        unsetenv("KELPRA_MACHINE");
        execv(argv[0], argv.data());
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    size_t next = 0;
    // A flag and a time rather than an optional time, which gcc 12 at -Os takes for read
    // before it is set (-Wmaybe-uninitialized).
    bool awaited = false;
    Clock::time_point seen{};
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Clock::now() < deadline) {
        if (next < steps.size() && !awaited && run.screen.find(steps[next].awaiting) != std::string::npos) {
            awaited = true;
            seen = Clock::now();
        }
        if (awaited && Clock::now() - seen >= std::chrono::duration<double>(steps[next].pause)) {
            const std::string& keys = steps[next].keys;
            if (write(master, keys.data(), keys.size()) < 0)
                break;
            ++next;
            awaited = false;
        }
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // the program ended and the terminal closed
        run.screen.append(buffer, static_cast<size_t>(got));
    }
    if (std::chrono::steady_clock::now() >= deadline)
        kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(master);
    if (WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    return run;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string shortResync(const ScratchDir& dir) {
    return dir.write("resync.json", R"({"ports": [{"port": 0, "driver": "hbampi", "controller": {
        "resyncRate": 500000, "devices": [{"target": 0}, {"target": 1}, {"target": 2}],
        "volumes": [{"target": 0, "type": "RAID1E", "members": [0, 1, 2], "state": "degraded",
                     "resync": {"total": 2000000, "remaining": 1000000}}]}}]})");
}

TEST(ToolTerminal, ProgressWatchDrawsABarWithRateAndTimeLeftUntilTheEnd) {
    ScratchDir dir;
    const TerminalRun run = runOnTerminal({"--machine", shortResync(dir), "progress", "0", "--watch", "--interval", "0.2"});
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(has(run.screen, "\r0/0/0 resync [###############")) << run.screen;
    EXPECT_TRUE(has(run.screen, " MB/s  ETA 0:0")) << run.screen;
    EXPECT_TRUE(run.screen.ends_with("\r\x1b[K0/0/0: resync finished\r\n")) << run.screen;
    // The bar overwrites itself: no line of its own per poll.
    EXPECT_FALSE(has(run.screen, "resync 60%"));
}

TEST(ToolTerminal, CtrlCEndsWatchingCleanly) {
    ScratchDir dir;
    const TerminalRun run = runOnTerminal({"--machine", shortResync(dir), "progress", "0", "--watch"},
                                          {{"ETA", "\x03"}});
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_TRUE(has(run.screen, "0/0/0: stopped watching at ")) << run.screen;

}

// The driver hands back the whole queue on every read: each event is printed once, and
// the queue still holding what was printed is no loss.
TEST(ToolTerminal, FollowPrintsEachEventOnceUntilCtrlC) {
    const TerminalRun follow =
        runOnTerminal({"events", "1", "--follow", "--from-start", "--interval", "0.1"}, {{"SMART data", "\x03", 0.6}});
    EXPECT_EQ(follow.status, 0) << follow.screen;
    const size_t first = follow.screen.find("device status change  SMART data");
    ASSERT_NE(first, std::string::npos) << follow.screen;
    EXPECT_EQ(follow.screen.find("SMART data", first + 30), std::string::npos) << follow.screen;
    EXPECT_FALSE(has(follow.screen, "events were lost")) << follow.screen;
}

TEST(ToolTerminal, DestructiveCommandAsksAndOnlyYesGoesAhead) {
    ScratchDir dir;
    const std::string topology = copyExample(dir, "mirror-in-state-file.json");

    // No, and the end of input (Ctrl-D), are not a yes.
    for (const std::string keys : {"n\n", "\x04"}) {
        const TerminalRun no = runOnTerminal({"--machine", topology, "delete-array", "0/0"}, {{"[y/N] ", keys}});
        EXPECT_EQ(no.status, 2) << no.screen;
        EXPECT_TRUE(has(no.screen, "Delete array 0/0 (RAID 1, ")) << no.screen;
        EXPECT_TRUE(has(no.screen, "not confirmed; nothing was changed")) << no.screen;
        EXPECT_TRUE(has(runTool({"--machine", topology, "status"}).out, "0/0/0 "));
    }

    const TerminalRun yes = runOnTerminal({"--machine", topology, "delete-array", "0/0"}, {{"[y/N] ", "y\n"}});
    EXPECT_EQ(yes.status, 0) << yes.screen;
    EXPECT_TRUE(has(yes.screen, "deleted array 0/0")) << yes.screen;
    EXPECT_TRUE(has(runTool({"--machine", topology, "status"}).out, "Volumes: none\n"));
}

}  // namespace
}  // namespace kelpra::tool::testing
