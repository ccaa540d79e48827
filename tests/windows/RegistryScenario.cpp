/*
 * Holds the table of device map scenarios and writes a chosen one into the registry.
 * installScenario first deletes the old map, then creates the map key, and addPort adds a key, an
 * optional driver value and optional bus keys for each port. Key closes its handle at the end of
 * its scope, while the registry key itself stays. The first failure ends the installation, with
 * its reason in the error string, and may leave a partly written map.
 */
#include "tests/windows/RegistryScenario.h"

#include <cstdio>

namespace kelpra::wintest {
namespace {

constexpr const char* kMapPath = "HARDWARE\\DEVICEMAP\\Scsi";

RegistryValue value(DWORD type, std::string bytes) { return RegistryValue{type, std::move(bytes)}; }

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// Owns one open registry key. The constructor does not throw: after a failure get() answers null
// and the error text is set, so callers must check before use.
class Key {
public:
    Key(HKEY parent, const std::string& path, std::string& error) {
        DWORD disposition = 0;
        // RegCreateKeyExA opens a key that already exists and creates missing levels of a path.
        // Windows refuses a non-volatile key below a volatile one, so each level needs the same
        // option.
        const LONG status = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                            nullptr, &key, &disposition);
        if (status != ERROR_SUCCESS) {
            key = nullptr;
            error = "cannot create the volatile key " + path + ": error " + std::to_string(status);
        }
    }
    ~Key() {
        if (key != nullptr)
            RegCloseKey(key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key; }

private:
    HKEY key = nullptr;
};

// RegSetValueExA adds a terminating zero to a string whose last byte is not zero when the
// byte after it is: the guard byte after the data keeps the value exactly as given.
bool setExactValue(HKEY key, const char* name, const RegistryValue& value, std::string& error) {
    std::string data = value.bytes + '#';
    // The size leaves out the guard byte: "hbampi" without a zero is passed as 6 bytes although
    // data holds 7.
    if (RegSetValueExA(key, name, 0, value.type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(value.bytes.size())) != ERROR_SUCCESS) {
        error = std::string("cannot write the value ") + name;
        return false;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Passing no buffer asks for type and size alone. An added zero would show here as size 7
    // instead of 6; the bytes themselves are not compared.
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != value.type ||
        size != value.bytes.size()) {
        error = std::string("the registry did not keep the value ") + name + " as written (size " +
                std::to_string(size) + ", type " + std::to_string(type) + ")";
        return false;
    }
    return true;
}

bool addPort(HKEY map, const PortKey& port, std::string& error) {
    char name[32];
    std::snprintf(name, sizeof name, "Scsi Port %d", port.number);
    Key key(map, name, error);
    if (key.get() == nullptr)
        return false;
    if (port.driver && !setExactValue(key.get(), "Driver", *port.driver, error))
        return false;
    if (!port.withBus)
        return true;
    // The first path creates "Scsi Bus 0" and the second opens it again, so both branches hang
    // below the same bus key.
    for (const char* path : {"Scsi Bus 0\\Initiator Id 7", "Scsi Bus 0\\Target Id 0\\Logical Unit Id 0"}) {
        Key below(key.get(), path, error);
        if (below.get() == nullptr)
            return false;
    }
    return true;
}

}  // namespace

// The zero counts in the size, so "hbampi" becomes 7 bytes.
RegistryValue text(const std::string& value) { return RegistryValue{REG_SZ, value + '\0'}; }

const std::vector<Scenario>& scenarios() {
    using namespace std::string_literals;
    // Each entry gives the name, whether the map key exists, its ports and the expected IR ports.
    // Throughout the table, a port is expected when its driver is a REG_SZ that reads "hbampi" up
    // to the first zero, in either case, and its number is at most 15. The s suffix keeps embedded
    // zeros: "hbampi\0tail"s has 11 bytes, where a plain literal would end after 6. The table is
    // static, so references to its entries stay valid while tests run.
    static const std::vector<Scenario> kScenarios = {
        {"NoDeviceMap", false, {}, {}},
        {"EmptyDeviceMap", true, {}, {}},
        {"OtherDriversOnly", true, {{0, text("atapi")}, {1, text("storahci"), true}, {3, text("hbampi2")}}, {}},
        {"OursAndAnother", true, {{0, text("atapi"), true}, {2, text("hbampi"), true}}, {2}},
        {"TwoOfOursAmongOthers", true, {{0, text("atapi")}, {2, text("hbampi")}, {5, text("Hbampi")}}, {2, 5}},
        {"NoDriverValue", true, {{2, std::nullopt, true}}, {}},
        {"DriverWithoutTerminatingZero", true, {{2, value(REG_SZ, "hbampi")}}, {2}},
        {"DriverInCapitals", true, {{2, text("HBAMPI")}}, {2}},
        {"DriverWithTailAfterZero", true, {{2, value(REG_SZ, "hbampi\0tail"s)}}, {2}},
        {"DriverWithLongTailAfterZero", true, {{2, value(REG_SZ, "hbampi\0"s + repeated('t', 70000))}}, {2}},
        {"DriverLonger", true, {{2, text("hbampix")}}, {}},
        {"DriverShorter", true, {{2, text("hbamp")}}, {}},
        {"DriverUnterminatedLonger", true, {{2, value(REG_SZ, "hbampix")}}, {}},
        {"DriverExpandString", true, {{2, value(REG_EXPAND_SZ, "hbampi\0"s)}}, {}},
        {"DriverMultiString", true, {{2, value(REG_MULTI_SZ, "hbampi\0\0"s)}}, {}},
        {"DriverBinary", true, {{2, value(REG_BINARY, "hbampi\0"s)}}, {}},
        {"DriverDword", true, {{2, value(REG_DWORD, "\x01\x02\x03\x04"s)}}, {}},
        {"DriverEmptyNoBytes", true, {{2, value(REG_SZ, "")}}, {}},
        {"DriverEmptyString", true, {{2, text("")}}, {}},
        {"DriverVeryLong", true, {{2, text("hbampi" + repeated('x', 70000))}}, {}},
        {"DriverVeryLongUnterminated", true, {{2, value(REG_SZ, repeated('h', 70000))}}, {}},
        {"PortsAboveFifteen", true, {{15, text("hbampi")}, {16, text("hbampi")}, {31, text("hbampi")}}, {15}},
        {"SixteenPorts", true,
         {{0, text("hbampi")}, {1, text("hbampi")}, {2, text("hbampi")}, {3, text("hbampi")},
          {4, text("hbampi")}, {5, text("hbampi")}, {6, text("hbampi")}, {7, text("hbampi")},
          {8, text("hbampi")}, {9, text("hbampi")}, {10, text("hbampi")}, {11, text("hbampi")},
          {12, text("hbampi")}, {13, text("hbampi")}, {14, text("hbampi")}, {15, text("hbampi")},
          {16, text("hbampi")}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    return kScenarios;
}

bool installScenario(const Scenario& scenario, std::string& error) {
    // Keys left from an earlier scenario would be opened and kept by Key, so the whole tree must
    // go first. A missing tree is the wanted state already, not an error.
    const LONG removed = RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMapPath);
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        error = "cannot remove the old device map: error " + std::to_string(removed);
        return false;
    }
    // NoDeviceMap ends here without a key, whereas EmptyDeviceMap goes on to create one with no
    // ports below it.
    if (!scenario.mapExists)
        return true;
    Key map(HKEY_LOCAL_MACHINE, kMapPath, error);
    if (map.get() == nullptr)
        return false;
    for (const PortKey& port : scenario.ports) {
        if (!addPort(map.get(), port, error))
            return false;
    }
    return true;
}

}  // namespace kelpra::wintest
