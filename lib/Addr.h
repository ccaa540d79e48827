// Addr: the address of one configuration object as five ids; 255 means "none".
#pragma once

#include <cstdint>

#include "os/Export.h"

enum class AddrType : uint8_t {
    ADAPTER = 0,
    ARRAY = 1,
    LOGICAL = 2,
    DEVICE = 3,
    CHANNEL = 4,
    INVALID = 5,
};

class Addr {
public:
    // Only exactly 255 means "none"; 0xFFFFFFFF is an id like any other.
    static constexpr uint32_t kNone = 255;

    // An address built this way has no id set, so getType answers INVALID until at least the
    // adapter id is given.
    Addr() = default;
    explicit Addr(uint32_t adapter) : adapterID(adapter) {}
    // Array and logical drive come before channel and device. All five have the same type, so
    // swapped arguments still compile.
    Addr(uint32_t adapter, uint32_t array, uint32_t logicalDrive, uint32_t channel, uint32_t device)
        : adapterID(adapter), arrayID(array), logicalDriveID(logicalDrive), channelID(channel), deviceID(device) {}

    uint32_t getAdapterID() const { return adapterID; }
    uint32_t getArrayID() const { return arrayID; }
    uint32_t getLogicalDriveID() const { return logicalDriveID; }
    uint32_t getChannelID() const { return channelID; }
    uint32_t getDeviceID() const { return deviceID; }

    void setAdapterID(uint32_t v) { adapterID = v; }
    void setArrayID(uint32_t v) { arrayID = v; }
    void setLogicalDriveID(uint32_t v) { logicalDriveID = v; }
    void setChannelID(uint32_t v) { channelID = v; }
    void setDeviceID(uint32_t v) { deviceID = v; }

    // Worked out from the ids on each call: (0, 1, 2, 255, 255) is LOGICAL and (0, 255, 255, 0, 4)
    // is DEVICE.
    KELPRA_EXPORT AddrType getType() const;

    // Compares raw ids, not kinds: (0, 255, 255, 255, 4) and (0, 255, 255, 255, 255) are both
    // ADAPTER yet unequal.
    friend bool operator==(const Addr&, const Addr&) = default;

private:
    uint32_t adapterID = kNone;
    uint32_t arrayID = kNone;
    uint32_t logicalDriveID = kNone;
    uint32_t channelID = kNone;
    uint32_t deviceID = kNone;
};
