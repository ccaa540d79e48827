/*
 * Keeps the Ctrl-C flag, which the signal handler sets and waits poll, and reads input lines.
 */
#include "tools/console/Terminal.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace kelpra::tool {
namespace {

// Nothing here clears it, so after one Ctrl-C every later waitSeconds returns false at once.
volatile std::sig_atomic_t interruptFlag = 0;

extern "C" void onInterrupt(int) { interruptFlag = 1; }

}  // namespace

void catchInterrupt() { std::signal(SIGINT, onInterrupt); }

bool interrupted() { return interruptFlag != 0; }

bool waitSeconds(double seconds) {
    // In short slices, so that Ctrl-C ends the wait at once whether or not it interrupts sleep.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const Clock::duration slice = std::chrono::milliseconds(50);
    // The flag is tested before the time, so a wait of zero seconds still reports an interrupt.
    while (!interrupted()) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return true;
        std::this_thread::sleep_for(std::min(end - now, slice));
    }
    return false;
}

std::optional<std::string> readInputLine() {
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    // Drops the '\r' that getline leaves from a CRLF line end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace kelpra::tool
