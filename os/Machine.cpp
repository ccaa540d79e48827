/*
 * Keeps the process's current machine and carries out the default operation lock. currentMachine()
 * fills one shared slot on first use, and installMachine() replaces what the slot holds. The lock
 * pairs a recursive timed mutex with a count of takes per thread: the mutex is taken before the
 * count goes up and released after it comes down, so a counted thread really owns it.
 */
#include "os/Machine.h"

#include <chrono>
#include <utility>

namespace kelpra::os {
namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kWaitTimeout = 258;

// A machine with no registry keys and no ports.
class EmptyMachine final : public Machine {
public:
    bool openKey(const std::string&) override { return false; }
    std::optional<RegistryValue> queryValue(const std::string&, const std::string&) override { return std::nullopt; }
    std::vector<std::string> subkeys(const std::string&) override { return {}; }
    uint32_t openPort(unsigned) override { return kErrorFileNotFound; }
    uint32_t miniportControl(unsigned, uint8_t*, uint32_t) override { return kErrorInvalidFunction; }
};

// A count rather than a flag, so that the end of a nested scope does not clear the mark of the
// outer one.
thread_local int systemCallDepth = 0;

std::shared_ptr<Machine>& installed() {
    static std::shared_ptr<Machine> machine;
    return machine;
}

// Constant-initialised, so a registration made during another object's static initialisation
// is never overwritten by this file's own.
constinit DefaultMachineFactory registeredFactory = nullptr;

}  // namespace

uint32_t Machine::lockOperation(uint32_t timeoutMs) {
    if (!operationLock.try_lock_for(std::chrono::milliseconds(timeoutMs)))
        return kWaitTimeout;
    try {
        const std::lock_guard<std::mutex> guard(takesGuard);
        // A thread's first take creates its entry at 0 and raises it to 1. A second makes it 2,
        // and two unlocks then bring it back to 0.
        ++operationTakes[std::this_thread::get_id()];
    } catch (...) {
        // No memory to count the take: the lock goes back before the caller hears of it.
        operationLock.unlock();
        throw;
    }
    return 0;
}

bool Machine::holdsOperation() {
    const std::lock_guard<std::mutex> guard(takesGuard);
    // Presence alone answers, because unlockOperation() erases an entry that reaches 0.
    return operationTakes.count(std::this_thread::get_id()) != 0;
}

bool Machine::unlockOperation() {
    {
        const std::lock_guard<std::mutex> guard(takesGuard);
        const auto takes = operationTakes.find(std::this_thread::get_id());
        // Checked before the unlock below: unlocking a recursive_timed_mutex that the thread does
        // not own is undefined behaviour.
        if (takes == operationTakes.end())
            return false;
        if (--takes->second == 0)
            operationTakes.erase(takes);
    }
    operationLock.unlock();
    return true;
}

bool inSystemCall() { return systemCallDepth > 0; }

SystemCallScope::SystemCallScope() { ++systemCallDepth; }

SystemCallScope::~SystemCallScope() { --systemCallDepth; }

void installMachine(std::shared_ptr<Machine> machine) {
    // Null becomes an empty machine, so the slot is filled and the registered factory is not
    // consulted afterwards.
    installed() = machine ? std::move(machine) : std::make_shared<EmptyMachine>();
}

void registerDefaultMachine(DefaultMachineFactory factory) { registeredFactory = factory; }

std::shared_ptr<Machine> currentMachine() {
    std::shared_ptr<Machine>& machine = installed();
    if (!machine && registeredFactory != nullptr)
        machine = registeredFactory();
    if (!machine)
        machine = std::make_shared<EmptyMachine>();
    return machine;
}

}  // namespace kelpra::os
