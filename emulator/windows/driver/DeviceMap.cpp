#include "emulator/windows/driver/DeviceMap.h"

#include "emulator/windows/driver/KernelRegistry.h"

namespace kelpra::lab {
namespace {

const std::string kScsi = "HARDWARE\\DEVICEMAP\\Scsi";

std::wstring kernelPath(const std::string& path) { return L"\\Registry\\Machine\\" + widen(path); }

// The keys directly below Scsi: one per port.
bool isPortKey(const std::string& path) {
    return path.size() > kScsi.size() + 1 && path.find('\\', kScsi.size() + 1) == std::string::npos;
}

}  // namespace

bool DeviceMap::Key::operator==(const Key& other) const {
    if (path != other.path || values.size() != other.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].first != other.values[i].first || values[i].second.type != other.values[i].second.type ||
            values[i].second.data != other.values[i].second.data)
            return false;
    }
    return true;
}

void DeviceMap::collect(emu::EmulatedMachine& machine, const std::string& path, std::vector<Key>& keys) {
    for (const std::string& name : machine.subkeys(path)) {
        const std::string child = path + '\\' + name;
        keys.push_back({child, machine.values(child)});
        collect(machine, child, keys);
    }
}

void DeviceMap::update(emu::EmulatedMachine& machine) {
    std::vector<Key> keys;
    collect(machine, kScsi, keys);
    if (writtenOnce_ && keys == written_)
        return;
    removePorts();
    for (const Key& key : keys) {
        if (isPortKey(key.path))
            deleteTree(kernelPath(key.path));  // another driver's map under the same port
    }
    for (const Key& key : keys) {
        const std::wstring path = kernelPath(key.path);
        createVolatileKey(path);
        for (const auto& [name, value] : key.values) setValue(path, name, value);
    }
    written_ = std::move(keys);
    writtenOnce_ = true;
}

void DeviceMap::remove() {
    removePorts();
    written_.clear();
    writtenOnce_ = false;
}

void DeviceMap::removePorts() {
    for (const Key& key : written_) {
        if (isPortKey(key.path))
            deleteTree(kernelPath(key.path));
    }
}

}  // namespace kelpra::lab
