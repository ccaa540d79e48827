// FixtureMachine: a small machine for tests, installed in place of the emulated one.
//
// Its registry is a map of key paths to values and subkeys, built by the test; its ports all
// open unless made unopenable; its miniport requests are answered by a handler (by default:
// success, buffer left as it is). Every request is recorded twice: the buffer as sent and the
// buffer as answered.
//
//   auto machine = std::make_shared<kelpra::test::FixtureMachine>();
//   machine->setString("HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 2", "Driver", "hbampi");
//   machine->handler = [](unsigned, uint8_t* buffer, uint32_t) { buffer[42] = 0x45; return 0u; };
//   kelpra::test::MachineScope scope(machine);
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/Machine.h"

namespace kelpra::test {

class FixtureMachine : public os::Machine {
public:
    using Handler = std::function<uint32_t(unsigned port, uint8_t* buffer, uint32_t size)>;

    struct Request {
        unsigned port = 0;
        std::vector<uint8_t> sent;      // the buffer as the library handed it over
        std::vector<uint8_t> answered;  // the buffer as the handler left it
        uint32_t error = 0;             // what the handler answered
    };

    static constexpr uint32_t kRegSz = 1;

    // Creates the key and every missing parent; subkeys enumerate in the order created.
    void addKey(const std::string& path) {
        std::string parent;
        std::string sofar;
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string name = path.substr(start, end - start);
            sofar = sofar.empty() ? name : sofar + '\\' + name;
            if (keys.find(fold(sofar)) == keys.end()) {
                keys[fold(sofar)] = Key{};
                if (!parent.empty())
                    keys[fold(parent)].subkeys.push_back(name);
                else
                    topLevel.push_back(name);
            }
            parent = sofar;
            start = end + 1;
        }
    }

    // Stores a value (creating the key); data as the registry keeps it.
    void setValue(const std::string& path, const std::string& name, uint32_t type, const std::string& data) {
        addKey(path);
        keys[fold(path)].values[fold(name)] = os::RegistryValue{type, data};
    }

    // A REG_SZ value: the text and its terminating zero.
    void setString(const std::string& path, const std::string& name, const std::string& text) {
        setValue(path, name, kRegSz, text + std::string(1, '\0'));
    }

    // Makes the port's device fail to open with `error`.
    void failPort(unsigned port, uint32_t error) { unopenable[port] = error; }

    Handler handler;
    std::vector<Request> requests;
    std::vector<unsigned> opened;  // every port device opened, in order

    // --- os::Machine ---

    bool openKey(const std::string& path) override { return keys.count(fold(path)) != 0; }

    std::optional<os::RegistryValue> queryValue(const std::string& keyPath, const std::string& name) override {
        auto key = keys.find(fold(keyPath));
        if (key == keys.end())
            return std::nullopt;
        auto value = key->second.values.find(fold(name));
        if (value == key->second.values.end())
            return std::nullopt;
        return value->second;
    }

    std::vector<std::string> subkeys(const std::string& keyPath) override {
        if (keyPath.empty())
            return topLevel;
        auto key = keys.find(fold(keyPath));
        return key == keys.end() ? std::vector<std::string>{} : key->second.subkeys;
    }

    uint32_t openPort(unsigned port) override {
        auto failing = unopenable.find(port);
        if (failing != unopenable.end())
            return failing->second;
        opened.push_back(port);
        return 0;
    }

    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override {
        Request request;
        request.port = port;
        request.sent.assign(buffer, buffer + size);
        request.error = handler ? handler(port, buffer, size) : 0;
        request.answered.assign(buffer, buffer + size);
        requests.push_back(std::move(request));
        return requests.back().error;
    }

private:
    struct Key {
        std::map<std::string, os::RegistryValue> values;  // by folded name
        std::vector<std::string> subkeys;                 // names as created
    };

    static std::string fold(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    std::map<std::string, Key> keys;  // by folded path
    std::vector<std::string> topLevel;
    std::map<unsigned, uint32_t> unopenable;
};

// Installs a machine for the scope's life and puts the previous one back afterwards.
class MachineScope {
public:
    explicit MachineScope(std::shared_ptr<os::Machine> machine) : previous(os::currentMachine()) {
        os::installMachine(std::move(machine));
    }
    ~MachineScope() { os::installMachine(previous); }
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    std::shared_ptr<os::Machine> previous;
};

}  // namespace kelpra::test
