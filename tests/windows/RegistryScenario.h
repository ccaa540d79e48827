// The SCSI device map of one test scenario, written into the registry of the Wine prefix as
// volatile keys under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\Scsi, the way the port driver
// leaves it on a running Windows machine, and the answers the library owes on it.
#pragma once

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelpra::wintest {

struct RegistryValue {
    DWORD type;
    std::string bytes;  // stored exactly: no terminating zero is added
};

// A REG_SZ value holding the text and its terminating zero.
RegistryValue text(const std::string& value);

struct PortKey {
    int number;
    std::optional<RegistryValue> driver;  // none: the port key has no "Driver" value
    bool withBus = false;  // a "Scsi Bus 0" key with an initiator and one target below it
};

struct Scenario {
    const char* name;
    bool mapExists;
    std::vector<PortKey> ports;
    // The SCSI port numbers of the IR controllers, in controller order.
    std::vector<int> irPorts;
};

inline std::ostream& operator<<(std::ostream& out, const Scenario& scenario) { return out << scenario.name; }

// Every scenario of the device map.
const std::vector<Scenario>& scenarios();

// Replaces the device map by the scenario's. False, with the reason, when the registry does
// not take it exactly as written.
bool installScenario(const Scenario& scenario, std::string& error);

}  // namespace kelpra::wintest
