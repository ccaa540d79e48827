// Adapter: one controller, rendered as the element "Controller". Its children are its
// channel, its AdapterFeatures and its Config. The generic controller supports no
// operation; the IR controller fills the fields and carries the operations out.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/Progress.h"
#include "lib/Ret.h"
#include "model/RaidObject.h"

class Adapter : public RaidObject {
public:
    // The texts are copied and must not be null.
    Adapter(int32_t controllerType_, int32_t controllerID_, int32_t controllerStatus_, const char* biosVersion_,
            const char* firmwareVersion_, const char* driverVersion_, int32_t physicalSlot_, bool unattended_,
            int32_t maxLogicalDrives_, int32_t maxArrays_, int32_t maxSpannedArrays_, int32_t maxChannels_,
            int32_t maxID_, int32_t maxDevicesPerArray_, int32_t maxControllers_);
    ~Adapter() override;

    // (controllerID, none, none, none, none).
    bool matchesAddr(const Addr& address) const override;
    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    virtual Ret getProgress(Progress& progress);
    virtual Ret setDefective();
    virtual Ret setAttendanceMode(bool unattended);
    virtual Ret deleteAllArrays();
    virtual Ret resetRaidConfig();
    virtual Ret getEvents(std::string& text);
    // Limit 1 maxLogicalDrives, 2 maxArrays, 3 maxSpannedArrays, 4 maxChannels, 5 maxID,
    // 6 maxDevicesPerArray, 7 maxControllers; any other number answers 0.
    virtual int32_t getLimit(int which) const;
    virtual Ret createLogicalDrive(Addr address, uint32_t level, AddrCollection devices, uint32_t size, int flag);
    virtual Ret identify(bool on);

    int32_t getControllerType() const { return controllerType; }
    int32_t getControllerID() const { return controllerID; }
    int32_t getControllerStatus() const { return controllerStatus; }
    const char* getBiosVersion() const { return biosVersion.c_str(); }
    const char* getFirmwareVersion() const { return firmwareVersion.c_str(); }
    const char* getDriverVersion() const { return driverVersion.c_str(); }
    int32_t getPhysicalSlot() const { return physicalSlot; }
    bool getUnattended() const { return unattended; }

protected:
    int32_t controllerType;
    int32_t controllerID;
    int32_t controllerStatus;
    std::string biosVersion;
    std::string firmwareVersion;
    std::string driverVersion;
    int32_t physicalSlot;
    bool unattended;
    int32_t maxLogicalDrives;
    int32_t maxArrays;
    int32_t maxSpannedArrays;
    int32_t maxChannels;
    int32_t maxID;
    int32_t maxDevicesPerArray;
    int32_t maxControllers;
};
