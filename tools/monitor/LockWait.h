// Waiting for a lock that the platform can only try: asks again with a pause growing from
// 1 ms to 100 ms, until the lock is taken, the try fails for another reason, or the limit
// passes.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace kelpra::tool {

enum class LockTry { kTaken, kBusy, kFailed };

// `attempt` answers a LockTry; answers the last one, kBusy once `limit` has passed.
template <typename Attempt>
LockTry waitForLock(Attempt attempt, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kLongestPause{100};
    const Clock::time_point deadline = Clock::now() + limit;
    std::chrono::milliseconds pause{1};
    for (;;) {
        const LockTry result = attempt();
        const Clock::time_point now = Clock::now();
        if (result != LockTry::kBusy || now >= deadline)
            return result;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLongestPause);
    }
}

// What a writer says when another has held the lock `path` past `limit`.
inline std::string lockWaitError(const std::string& path, std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    const std::string waited = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    return "another writer has held " + path + " for more than " + waited + "; nothing was written";
}

}  // namespace kelpra::tool
