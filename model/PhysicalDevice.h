// PhysicalDevice: one SCSI target on a channel, a child of its channel. Holds what an
// inquiry of any device gives and the device's position.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Ret.h"
#include "model/RaidObject.h"

class Adapter;
class Channel;

class PhysicalDevice : public RaidObject {
public:
    // SCSI peripheral device types that deviceType takes.
    static constexpr int32_t kDirectAccess = 0;
    static constexpr int32_t kSequentialAccess = 1;
    static constexpr int32_t kProcessor = 3;

    // The adapter and channel are not owned (both are ancestors of the device); the texts
    // are copied and must not be null.
    PhysicalDevice(Adapter* adapter_, Channel* channel_, int32_t deviceID_, int32_t deviceType_, const char* vendor_,
                   const char* model_, const char* serialNumber_, const char* firmwareLevel_, int32_t state_,
                   const char* fruNumber_);
    ~PhysicalDevice() override;

    // (adapter's controllerID, none, none, channel's channelID, deviceID).
    bool matchesAddr(const Addr& address) const override;
    bool isA(const char* className) const override;
    // The texts go out in the 7-bit form, which clears the top bit of the stored texts.
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    virtual Ret setState(int state);

    Adapter* getAdapter() const { return adapter; }
    Channel* getChannel() const { return channel; }
    int32_t getDeviceID() const { return deviceID; }
    int32_t getDeviceType() const { return deviceType; }
    const char* getVendor() const { return vendor.c_str(); }
    const char* getModel() const { return model.c_str(); }
    const char* getSerialNumber() const { return serialNumber.c_str(); }
    const char* getFirmwareLevel() const { return firmwareLevel.c_str(); }
    int32_t getState() const { return state; }
    const char* getFruNumber() const { return fruNumber.c_str(); }

protected:
    Adapter* adapter;
    Channel* channel;
    int32_t deviceID;
    int32_t deviceType;
    std::string vendor;
    std::string model;
    std::string serialNumber;
    std::string firmwareLevel;
    int32_t state;
    std::string fruNumber;
};
