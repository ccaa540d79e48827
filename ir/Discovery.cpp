#include "ir/Discovery.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ir/IRAdapter.h"
#include "ir/IRSCSIChannel.h"
#include "ir/RegistryKey.h"
#include "mpi/PortTable.h"

namespace discovery {

namespace {

constexpr const char* kPortKeyFormat = "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT %d";
constexpr const char* kDriverValue = "Driver";
constexpr const char* kIRDriverName = "hbampi";
constexpr const char* kBusKeyFormat = "Scsi Bus %d";
constexpr const char* kTargetPrefix = "Target Id";
constexpr std::size_t kTargetPrefixLength = 9;
constexpr const char* kLogicalUnitPrefix = "Logical Unit Id";
constexpr std::size_t kLogicalUnitPrefixLength = 15;
// A request carries the logical unit in one byte of its LUN field.
constexpr int32_t kMaxLogicalUnit = 255;
// Subkey names are read into buffers of this many characters, terminator included.
constexpr DWORD kNameBufferSize = 20;

// Reads the number that follows a key name's prefix: optional blanks, an optionally signed
// decimal, and nothing after it. A number below 0 or above `highest`, or a name with
// anything else, gives none: a request carries only the id it can address, so a key it
// cannot reach must not show in the document under another number.
bool parseKeyNumber(const char* name, std::size_t prefixLength, int32_t highest, int32_t& number) {
    const char* p = name + prefixLength;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 10);
    if (errno == ERANGE || *end != '\0' || value < 0 || value > highest)
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

// Whether a logical-unit key names a unit a request can address. Keys of other names stay
// logical units whatever they are called; only a "Logical Unit Id" number is checked.
bool isAddressableUnit(const char* name) {
    if (std::strncmp(name, kLogicalUnitPrefix, kLogicalUnitPrefixLength) != 0)
        return true;
    int32_t unit = 0;
    return parseKeyNumber(name, kLogicalUnitPrefixLength, kMaxLogicalUnit, unit);
}

// The name of subkey `index`; false when the enumeration ends there: past the last subkey, at
// a name too long for the buffer, or at a failure (which is noted).
bool subkeyName(HKEY key, DWORD index, char (&name)[kNameBufferSize], const char* keyName) {
    DWORD length = kNameBufferSize;
    const LONG answer = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (!registryAnswer(answer, "registry enumeration", keyName, ERROR_NO_MORE_ITEMS, ERROR_MORE_DATA))
        return false;
    name[length < kNameBufferSize ? length : kNameBufferSize - 1] = '\0';
    return true;
}

// Appends one record per logical-unit key of an open target key.
void listLogicalUnits(HKEY targetKey, int32_t targetID, int32_t channelID, std::vector<RegistryTarget>& list) {
    char name[kNameBufferSize];
    for (DWORD index = 0; subkeyName(targetKey, index, name, "a target key"); ++index) {
        if (!isAddressableUnit(name))
            continue;
        RegistryKey unit(targetKey, name);
        if (unit.isOpen())
            list.push_back(RegistryTarget{targetID, channelID});
    }
}

}  // namespace

bool isIRDriver(uint32_t type, const uint8_t* data, uint32_t size) {
    if (type != REG_SZ || data == nullptr)
        return false;
    const std::size_t nameLength = std::strlen(kIRDriverName);
    const void* zero = std::memchr(data, 0, size);
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data)
                                               : static_cast<std::size_t>(size);
    if (length != nameLength)
        return false;
    for (std::size_t i = 0; i < nameLength; ++i) {
        if (std::tolower(data[i]) != kIRDriverName[i])
            return false;
    }
    return true;
}

bool isIRPort(HKEY portKey) {
    DWORD size = 0;
    if (!registryAnswer(RegQueryValueExA(portKey, kDriverValue, nullptr, nullptr, nullptr, &size), "registry query",
                        kDriverValue) ||
        size == 0)
        return false;
    // Without memory for the value the port cannot be judged; counting it out would renumber
    // the controllers after it, so the failure goes on to the operation.
    std::unique_ptr<BYTE[]> data(new BYTE[size]);
    DWORD type = REG_NONE;
    DWORD read = size;
    if (!registryAnswer(RegQueryValueExA(portKey, kDriverValue, nullptr, &type, data.get(), &read), "registry query",
                        kDriverValue))
        return false;
    return isIRDriver(type, data.get(), read < size ? read : size);
}

std::unique_ptr<RegistryKey> openIRPort(int n) {
    char path[64];
    std::snprintf(path, sizeof path, kPortKeyFormat, n);
    auto key = std::make_unique<RegistryKey>(HKEY_LOCAL_MACHINE, path);
    if (!key->isOpen() || !isIRPort(key->get()))
        return nullptr;
    return key;
}

int countControllers() {
    int count = 0;
    for (int n = 0; n < kPortCount; ++n) {
        if (openIRPort(n))
            ++count;
    }
    return count;
}

std::vector<RegistryTarget> listRegistryTargets(Adapter*, IRSCSIChannel* channel, HKEY busKey) {
    std::vector<RegistryTarget> list;
    const int32_t channelID = channel != nullptr ? channel->getChannelID() : 0;
    char name[kNameBufferSize];
    for (DWORD index = 0; subkeyName(busKey, index, name, "a bus key"); ++index) {
        if (std::strncmp(name, kTargetPrefix, kTargetPrefixLength) != 0)
            continue;
        int32_t targetID = 0;
        if (!parseKeyNumber(name, kTargetPrefixLength, IRAdapter::kMaxTargetID, targetID))
            continue;
        RegistryKey target(busKey, name);
        if (target.isOpen())
            listLogicalUnits(target.get(), targetID, channelID, list);
    }
    return list;
}

IRAdapter* buildAdapter(int controllerNumber, HKEY portKey) {
    OwnedSubtree<IRAdapter> adapter(IRAdapter::build(controllerNumber));
    if (!adapter)
        return nullptr;

    char busPath[32];
    std::snprintf(busPath, sizeof busPath, kBusKeyFormat, 0);
    RegistryKey bus(portKey, busPath);
    if (!bus.isOpen())
        return adapter.release();

    OwnedSubtree<IRSCSIChannel> channel(IRSCSIChannel::build(adapter.get(), 0));
    if (!channel)
        return adapter.release();
    scanDevices(adapter.get(), channel.get(), listRegistryTargets(adapter.get(), channel.get(), bus.get()));
    adapter->insertChild(channel.release(), 0);
    return adapter.release();
}

}  // namespace discovery
