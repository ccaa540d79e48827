// The registry's SCSI device map of the lab's ports, written as a port driver writes it
// (HARDWARE\DEVICEMAP\Scsi\Scsi Port N, its Driver value, buses, initiator, targets, logical
// units) from what the emulated machine lists, and kept in step with it: a RAID change that
// hides members or shows a volume rewrites the map.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "emulator/Emulator.h"

namespace kelpra::lab {

class DeviceMap {
public:
    // Writes the map when it differs from the one written last (the first call writes it
    // whole, replacing what any earlier driver left under the same port keys).
    void update(emu::EmulatedMachine& machine);
    // Removes the port keys written.
    void remove();

private:
    struct Key {
        std::string path;  // below HKEY_LOCAL_MACHINE
        std::vector<std::pair<std::string, os::RegistryValue>> values;
        bool operator==(const Key& other) const;
    };
    static void collect(emu::EmulatedMachine& machine, const std::string& path, std::vector<Key>& keys);
    void removePorts();

    std::vector<Key> written_;
    bool writtenOnce_ = false;
};

}  // namespace kelpra::lab
