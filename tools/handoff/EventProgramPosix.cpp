// The event program on a POSIX system: posix_spawnp in a process group of its own, its
// standard input a pipe filled before it starts. The tool is the subreaper of what the program
// starts (Linux), so that what the program leaves behind, in its group or in a session of its
// own, comes back to the tool, which ends it once the program has ended.
#include "tools/handoff/EventProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace kelpra::tool {

namespace {

// The tool's environment without the variables that `variables` sets, then those.
std::vector<std::string> environmentFor(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        bool replaced = false;
        for (const auto& [name, value] : variables) {
            if (std::strncmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=')
                replaced = true;
        }
        if (!replaced)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

// The pipe's read end holding all of `input`, or -1 with `error` set.
int inputPipe(const std::string& input, std::string& error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    // Nobody reads yet: a text larger than the pipe holds must not block the tool.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(ends[1], input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(ends[1]);
    if (written < input.size()) {
        close(ends[0]);
        error = "its standard input does not fit in a pipe (" + std::to_string(input.size()) + " bytes)";
        return -1;
    }
    return ends[0];
}

// The processes whose parent is this one, as /proc lists them.
std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return children;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* stat = std::fopen(path, "re");
        if (stat == nullptr)
            continue;
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // "PID (NAME) STATE PPID ...": the name may hold anything, so the fields after it are
        // found from its last parenthesis.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long parent = 0;
        if (close != nullptr && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

// Ends what the program left running: first its group (`group`, the program's id, which its
// zombie still holds), then whatever came back to the tool as their subreaper, until nothing
// is left. `before` are the tool's own children from before the program started.
void endWhatItLeft(pid_t group, const std::vector<pid_t>& before) {
    kill(-group, SIGKILL);
    // Each round ends the processes that came back; their children come back for the next.
    for (int round = 0; round < 1000; ++round) {
        std::vector<pid_t> left;
        for (const pid_t child : childrenOfThisProcess()) {
            if (child != group && std::find(before.begin(), before.end(), child) == before.end())
                left.push_back(child);
        }
        if (left.empty())
            return;
        for (const pid_t child : left) kill(child, SIGKILL);
        for (const pid_t child : left) {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace

ProgramEnd runProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& variables,
                      const std::string& input, std::chrono::milliseconds timeout) {
    ProgramEnd end;
    const int in = inputPipe(input, end.error);
    if (in < 0)
        return end;

    // What the program leaves when it ends comes back to the tool, not to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const std::vector<pid_t> before = childrenOfThisProcess();

    std::vector<std::string> entries = environmentFor(variables);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a timeout ends what it started too, and Ctrl-C at the
    // terminal reaches the tool alone. Signals the tool catches or ignores start as default.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in);
    if (spawned != 0) {
        end.error = std::strerror(spawned);
        return end;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        // Asked without reaping it: while its zombie stands, its id (and its group's) cannot
        // be given to another process, so the group can be ended safely.
        siginfo_t info{};
        const int asked = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (asked == 0 && info.si_pid == pid)
            break;
        if (asked < 0 && errno != EINTR) {
            end.error = std::string("cannot wait for it: ") + std::strerror(errno);
            return end;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);  // in case it left its group
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (timedOut) {
        // The killed program ends at once; its zombie holds the group's id meanwhile.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
    }
    endWhatItLeft(pid, before);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        end.kind = ProgramEnd::Kind::kTimedOut;
        return end;
    }
    if (WIFEXITED(status)) {
        end.kind = ProgramEnd::Kind::kExited;
        end.code = WEXITSTATUS(status);
    } else {
        end.kind = ProgramEnd::Kind::kKilled;
        end.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return end;
}

}  // namespace kelpra::tool
