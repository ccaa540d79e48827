// FailingMachine: a machine in front of another that makes one transport call fail with a
// Windows error: the nth port open or miniport request (counted together, from 1), once, or
// from then on for good. A persistent failure of a miniport request fails every later
// request of the same kind to the same port and device; of a port open, every later open of
// that port. A registry call on a key whose path ends with a chosen text can be made to run
// out of memory, which the stand-in answers with ERROR_NOT_ENOUGH_MEMORY. Everything else
// goes to the machine behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "os/Machine.h"
#include "tests/support/RequestKinds.h"

namespace kelpra::test {

class FailingMachine : public os::Machine {
public:
    // ERROR_IO_DEVICE: the request could not be performed because of an I/O device error.
    static constexpr uint32_t kIoDeviceError = 1117;

    enum class Mode { Once, Persistent };

    explicit FailingMachine(std::shared_ptr<os::Machine> behind) : inner(std::move(behind)) {}

    // Fails call `n` (0: none) from now on, counting calls afresh.
    void failCall(int n, Mode how, uint32_t withError = kIoDeviceError) {
        failAt = n;
        mode = how;
        error = withError;
        calls = 0;
        stuckPort.reset();
        stuckRequest.reset();
        failedCall.clear();
    }
    // Which registry call runs out of memory on a key whose path ends with `pathEnd`.
    enum class RegistryCall { Open, Query, Enumerate };
    void failRegistry(RegistryCall call, std::string pathEnd) {
        failingCall = call;
        failingKey = std::move(pathEnd);
    }
    // Makes the operation lock answer `error` (WAIT_TIMEOUT, 258, for a wait that outlasted
    // its limit) instead of being taken; 0 takes it again.
    void refuseOperationLock(uint32_t answer) { lockRefusal = answer; }
    int callCount() const { return calls; }
    // What the failed call was: "open port 2" or "port 2 scsi 00 op 12 target 0:4".
    const std::string& failedCallName() const { return failedCall; }

    bool openKey(const std::string& path) override {
        registryCall(RegistryCall::Open, path);
        return inner->openKey(path);
    }
    std::optional<os::RegistryValue> queryValue(const std::string& keyPath, const std::string& name) override {
        registryCall(RegistryCall::Query, keyPath);
        return inner->queryValue(keyPath, name);
    }
    std::vector<std::string> subkeys(const std::string& keyPath) override {
        registryCall(RegistryCall::Enumerate, keyPath);
        return inner->subkeys(keyPath);
    }

    uint32_t openPort(unsigned port) override {
        if (++calls == failAt) {
            failedCall = "open port " + std::to_string(port);
            if (mode == Mode::Persistent)
                stuckPort = port;
            return error;
        }
        if (stuckPort && *stuckPort == port)
            return error;
        return inner->openPort(port);
    }

    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override {
        const std::string key =
            "port " + std::to_string(port) + " " + requestKind(buffer, size) + " " + requestDevice(buffer, size);
        if (++calls == failAt) {
            failedCall = key;
            if (mode == Mode::Persistent)
                stuckRequest = key;
            return error;
        }
        if (stuckRequest && *stuckRequest == key)
            return error;
        return inner->miniportControl(port, buffer, size);
    }

    uint32_t lockOperation(uint32_t timeoutMs) override {
        return lockRefusal != 0 ? lockRefusal : inner->lockOperation(timeoutMs);
    }
    bool unlockOperation() override { return inner->unlockOperation(); }

private:
    void registryCall(RegistryCall call, const std::string& path) const {
        if (!failingKey.empty() && call == failingCall && path.size() >= failingKey.size() &&
            path.compare(path.size() - failingKey.size(), failingKey.size(), failingKey) == 0)
            throw std::bad_alloc();
    }

    std::shared_ptr<os::Machine> inner;
    RegistryCall failingCall = RegistryCall::Open;
    std::string failingKey;
    uint32_t lockRefusal = 0;
    int failAt = 0;
    Mode mode = Mode::Once;
    uint32_t error = kIoDeviceError;
    int calls = 0;
    std::optional<unsigned> stuckPort;
    std::optional<std::string> stuckRequest;
    std::string failedCall;
};

}  // namespace kelpra::test
