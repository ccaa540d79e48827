// Where the tool runs on a POSIX system: a standard thread and a condition variable.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "tools/process/TimeLimit.h"

namespace kelpra::tool {
namespace {

// Shared with a thread that may outlive the wait.
struct Work {
    std::function<void()> run;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

}  // namespace

bool runWithin(double seconds, std::function<void()> work) {
    auto shared = std::make_shared<Work>();
    shared->run = std::move(work);
    try {
        std::thread([shared] {
            shared->run();
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->done = true;
            shared->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        shared->run();
        return true;
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    return shared->ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return shared->done; });
}

}  // namespace kelpra::tool
