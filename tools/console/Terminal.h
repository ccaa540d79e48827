// What the tool needs to know about its terminal, and how it waits: the one place where the
// tool's behaviour differs by platform (TerminalPosix.cpp, TerminalWindows.cpp).
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace kelpra::tool {

enum class Stream { kInput, kOutput, kError };

// Whether the stream is a terminal (not a file or a pipe).
bool isTerminal(Stream stream);

// From now on Ctrl-C (SIGINT) only sets a flag that interrupted() reads, so that a loop that
// follows or watches ends cleanly instead of being killed mid-line.
void catchInterrupt();
bool interrupted();

// Waits `seconds`, returning early (false) when Ctrl-C was pressed.
bool waitSeconds(double seconds);

// The host's local time of `when`; false when it cannot be told.
bool localTime(std::time_t when, std::tm& local);

// One line read from standard input without its line end; nothing at end of input.
std::optional<std::string> readInputLine();

}  // namespace kelpra::tool
