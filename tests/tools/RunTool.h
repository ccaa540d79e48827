// Runs the built kelpra program as a user would and collects what it answered.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace kelpra::tool::testing {

struct ToolRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory of its own for each test, removed afterwards; under TMPDIR, which CTest
// points into the build tree, unless the test names another parent.
class ScratchDir {
public:
    explicit ScratchDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "kelpra-tool-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

    std::filesystem::path write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

// A program started with the test's environment without KELPRA_MACHINE, so that the tool
// sees the built-in lab unless `machineVariable` names a topology; standard input is empty.
// Its output is collected in files while it runs. With `mergeStreams` standard error goes
// where standard output goes, in the order written. A program still running when this ends
// is killed.
class RunningProgram {
public:
    RunningProgram(std::vector<std::string> words, const std::string& machineVariable = "", bool mergeStreams = false,
                   const std::filesystem::path& workingDir = {})
        : merged_(mergeStreams) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "KELPRA_MACHINE=", 15) != 0)
                variables.emplace_back(*entry);
        }
        if (!machineVariable.empty())
            variables.push_back("KELPRA_MACHINE=" + machineVariable);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);

        const std::string outPath = scratch_.file("out").string();
        const std::string errPath = scratch_.file("err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingDir.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (mergeStreams)
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            startError_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
        }
    }
    ~RunningProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    std::string out() const { return readWhole(scratch_.file("out")); }
    std::string err() const { return readWhole(scratch_.file("err")); }

    // Whether standard output holds `text` within `limit`.
    bool awaitOutput(const std::string& text, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ::usleep(20000);
        }
        return true;
    }

    // Waits for the program to end; one still running after `limit` is killed (and its status
    // is then -1).
    ToolRun finish(std::chrono::milliseconds limit = std::chrono::hours(1)) {
        ToolRun run;
        if (pid_ <= 0) {
            run.err = startError_;
            return run;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                wstatus = reap();
                break;
            }
            ::usleep(10000);
        }
        pid_ = -1;
        if (WIFEXITED(wstatus))
            run.status = WEXITSTATUS(wstatus);
        run.out = out();
        if (!merged_)
            run.err = readWhole(scratch_.file("err"));
        return run;
    }

private:
    int reap() {
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
        }
        return wstatus;
    }

    ScratchDir scratch_;
    bool merged_;
    pid_t pid_ = -1;
    std::string startError_;
};

// Runs the program words[0] (a path, or a name looked up in PATH) to its end, as
// RunningProgram starts it, in `workingDir` when one is given; with `mergeStreams` `err`
// stays empty.
inline ToolRun runProgram(std::vector<std::string> words, const std::string& machineVariable = "",
                          bool mergeStreams = false, const std::filesystem::path& workingDir = {}) {
    return RunningProgram(std::move(words), machineVariable, mergeStreams, workingDir).finish();
}

// Runs the tool with `args`, as runProgram runs a program.
inline ToolRun runTool(const std::vector<std::string>& args, const std::string& machineVariable = "",
                       bool mergeStreams = false, const std::filesystem::path& workingDir = {}) {
    std::vector<std::string> words{KELPRA_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram(words, machineVariable, mergeStreams, workingDir);
}

// What a killed writer leaves for the next one to tell: this host's name and the id of a
// process that has ended (forked, exited and reaped).
inline std::string thisHostName() {
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
}

inline pid_t endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    return child > 0 && ::waitpid(child, nullptr, 0) == child ? child : -1;
}

// Temporary files named "<prefix><pid>.<host>.<random>" holding `text`, as writers of one file
// leave them: one of a writer of `host` that was killed, one of a writer of `host` still
// running (this process), one of a writer of another host.
struct LeftTemporaries {
    std::filesystem::path killed, running, otherHost;
};

inline LeftTemporaries leaveTemporaries(const ScratchDir& dir, const std::string& prefix, const std::string& host,
                                        const std::string& text) {
    const pid_t gone = endedProcessId();
    if (gone <= 0)
        return {};
    return {dir.write(prefix + std::to_string(gone) + "." + host + ".aB3xYz", text),
            dir.write(prefix + std::to_string(::getpid()) + "." + host + ".Qw12er", text),
            dir.write(prefix + std::to_string(gone) + ".elsewhere.Zx98cv", text)};
}

// The example topology `name` copied into `dir`, so that a state file it writes lands there.
inline std::string copyExample(const ScratchDir& dir, const std::string& name) {
    const std::filesystem::path target = dir.file(name);
    std::filesystem::copy_file(std::filesystem::path(KELPRA_EXAMPLES_DIR) / name, target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

}  // namespace kelpra::tool::testing
