// Starting the program an administrator names for each new event (events --follow
// --program) and waiting for it: one file per platform (EventProgramPosix.cpp,
// EventProgramWindows.cpp).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kelpra::tool {

struct ProgramEnd {
    enum class Kind {
        kExited,      // it ended by itself; `code` is its exit status
        kKilled,      // a signal ended it (POSIX); `code` is the signal
        kTimedOut,    // still running at the deadline: it was killed
        kNotStarted,  // it could not be started; `error` says why
    };
    Kind kind = Kind::kNotStarted;
    int code = 0;
    std::string error;
};

// Runs the program at `path` (found on the PATH when it names no directory) without
// arguments and without a shell, so that nothing the event carries is ever read as a command
// line. Its environment is the tool's with `variables` set; `input` is all its standard input
// (written before it starts, so it may read it or not). Both its standard output and its
// standard error go to the tool's standard error, so that nothing it prints mixes into the
// rows or JSON lines on the tool's standard output. A program still running after `timeout`
// is killed. Once it has ended, what it left running is killed too: its group on POSIX, and on
// Linux what came back to the tool as their subreaper (processes in sessions of their own).
// It gets no descriptor of the tool's but its standard streams. Blocks until the program has
// ended.
ProgramEnd runProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& variables,
                      const std::string& input, std::chrono::milliseconds timeout);

}  // namespace kelpra::tool
