// Runs the engines that check the shipped integration files (systemd-analyze, promtool,
// nagios4, icinga2, node_exporter, bash) and collects what they answered.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/RunTool.h"

namespace kelpra::contrib::testing {

using tool::testing::readWhole;
using tool::testing::ScratchDir;

struct ProgramRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;

    std::string both() const { return out + err; }
};

// The environment of the test without KELPRA_MACHINE (the built-in lab unless a caller names
// one), plus `extra` ("NAME=value").
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "KELPRA_MACHINE=", 15) != 0)
            variables.emplace_back(*entry);
    }
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

inline std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> out;
    for (std::string& word : words) out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

// A program started in the background and ended (SIGTERM, then SIGKILL) when this goes.
class Background {
public:
    Background(std::vector<std::string> argv, const std::filesystem::path& log,
               const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> variables = environmentWith(extraEnvironment);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers(argv).data(), pointers(variables).data()) !=
            0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool started() const { return pid_ > 0; }

    // Whether it still runs (it has not exited by itself).
    bool running() {
        if (pid_ <= 0)
            return false;
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Runs `argv` with `input` on standard input, in `directory` when one is given; a program
// that has not ended after `timeoutSeconds` is killed and reported as timed out.
inline ProgramRun runProgram(std::vector<std::string> argv, const std::vector<std::string>& extraEnvironment = {},
                             const std::string& input = "", int timeoutSeconds = 120) {
    ScratchDir scratch;
    const std::string inPath = scratch.write("in", input).string();
    const std::string outPath = scratch.file("out").string();
    const std::string errPath = scratch.file("err").string();
    std::vector<std::string> variables = environmentWith(extraEnvironment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers(argv).data(), pointers(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.timedOut && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    run.out = readWhole(outPath);
    run.err = readWhole(errPath);
    return run;
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int freeLocalPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// The body of GET `path` on 127.0.0.1:`port` over HTTP/1.0, or nothing when the server does
// not answer 200 within a few seconds.
inline std::optional<std::string> httpGet(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    const size_t body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.find(" 200 ") != 8 || body == std::string::npos)
        return std::nullopt;
    return answer.substr(body + 4);
}

// `text` with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A shipped file as installed next to the built tool: its @KELPRA_BINDIR@ is the directory
// of the tool this build made.
inline std::string shippedFile(const std::string& relative) {
    const std::string text = readWhole(std::filesystem::path(KELPRA_CONTRIB_DIR) / relative);
    return replaced(text, "@KELPRA_BINDIR@", std::filesystem::path(KELPRA_TOOL_PATH).parent_path().string());
}

}  // namespace kelpra::contrib::testing
