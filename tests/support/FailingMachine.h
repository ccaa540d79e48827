// FailingMachine: a machine in front of another that makes one transport call fail with a
// Windows error: the nth port open or miniport request (counted together, from 1), once, or
// from then on for good. A persistent failure of a miniport request fails every later
// request of the same kind to the same port and device; of a port open, every later open of
// that port. Everything else goes to the machine behind it.
#pragma once

#include <cstdint>
#include <memory>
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
    int callCount() const { return calls; }
    // What the failed call was: "open port 2" or "port 2 scsi 00 op 12 target 0:4".
    const std::string& failedCallName() const { return failedCall; }

    bool openKey(const std::string& path) override { return inner->openKey(path); }
    std::optional<os::RegistryValue> queryValue(const std::string& keyPath, const std::string& name) override {
        return inner->queryValue(keyPath, name);
    }
    std::vector<std::string> subkeys(const std::string& keyPath) override { return inner->subkeys(keyPath); }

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

private:
    std::shared_ptr<os::Machine> inner;
    int failAt = 0;
    Mode mode = Mode::Once;
    uint32_t error = kIoDeviceError;
    int calls = 0;
    std::optional<unsigned> stuckPort;
    std::optional<std::string> stuckRequest;
    std::string failedCall;
};

}  // namespace kelpra::test
