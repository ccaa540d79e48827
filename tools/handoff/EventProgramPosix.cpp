// The event program on a POSIX system: posix_spawnp in a process group of its own, its
// standard input a pipe filled before it starts.
#include "tools/handoff/EventProgram.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

ProgramEnd runProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& variables,
                      const std::string& input, std::chrono::milliseconds timeout) {
    ProgramEnd end;
    const int in = inputPipe(input, end.error);
    if (in < 0)
        return end;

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
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            end.error = std::string("cannot wait for it: ") + std::strerror(errno);
            return end;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            end.kind = ProgramEnd::Kind::kTimedOut;
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
