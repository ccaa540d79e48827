#include "lib/Addr.h"

namespace {
bool isSet(uint32_t id) { return id != Addr::kNone; }
}  // namespace

AddrType Addr::getType() const {
    if (!isSet(adapterID))
        return AddrType::INVALID;
    if (isSet(arrayID)) {
        if (isSet(deviceID) || isSet(channelID))
            return AddrType::INVALID;
        return isSet(logicalDriveID) ? AddrType::LOGICAL : AddrType::ARRAY;
    }
    // Without array or channel an address names the adapter, whatever the other ids hold.
    if (!isSet(channelID))
        return AddrType::ADAPTER;
    if (isSet(logicalDriveID))
        return AddrType::INVALID;
    return isSet(deviceID) ? AddrType::DEVICE : AddrType::CHANNEL;
}
