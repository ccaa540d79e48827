// IRAdapter: one IR controller. Built from the driver's adapter information, IOC facts,
// IOC page 2 and IO unit pages 0 and 2; its children are its bus-0 channel, its
// IRAdapterFeatures and its IRConfig, in that order. Its operations talk to the controller
// and never change the tree: the next configuration read shows their effect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Adapter.h"

class IRAdapter : public Adapter {
public:
    // The highest target id of the controller's bus (its maxID): 16 targets, 0 to 15.
    static constexpr int32_t kMaxTargetID = 15;

    // The first fifteen go to Adapter unchanged; ioUnitUniqueID is kept to at most 32 bytes.
    IRAdapter(int32_t controllerType_, int32_t controllerID_, int32_t controllerStatus_, const char* biosVersion_,
              const char* firmwareVersion_, const char* driverVersion_, int32_t physicalSlot_, bool unattended_,
              int32_t maxLogicalDrives_, int32_t maxArrays_, int32_t maxSpannedArrays_, int32_t maxChannels_,
              int32_t maxID_, int32_t maxDevicesPerArray_, int32_t maxControllers_, uint32_t maxConfiguredDrives_,
              uint16_t iocNumber_, const char* ioUnitUniqueID_);
    ~IRAdapter() override;

    // The adapter builder: the controller with its features and RAID configuration (no
    // channel yet), or null when it cannot be read or is not an IR controller.
    static IRAdapter* build(int controllerNumber);

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    // The progress of the first active volume whose resync runs, else of the first active
    // volume.
    Ret getProgress(Progress& progress) override;
    // The progress of the volume at (bus, target), reported as logical drive `logicalDrive`;
    // `listedType` is its type as IOC page 2 lists it, else the volume page's own is taken.
    Ret getVolumeProgress(int32_t logicalDrive, uint8_t bus, uint8_t target, Progress& progress,
                          std::optional<uint8_t> listedType = std::nullopt);
    // Unattended: the controller does not pause on errors.
    Ret setAttendanceMode(bool unattended) override;
    Ret resetRaidConfig() override;
    Ret getEvents(std::string& text) override;
    Ret createLogicalDrive(Addr address, uint32_t level, AddrCollection devices, uint32_t size, int flag) override;
    // Identifies every hard drive on the controller's channel; -9 when there is none.
    Ret identify(bool on) override;

    uint16_t getIOCNumber() const { return iocNumber; }
    const char* getIOUnitUniqueID() const { return ioUnitUniqueID.c_str(); }
    uint32_t getMaxConfiguredDrives() const { return maxConfiguredDrives; }

    // The controller versions' text form: the word's bytes, highest-addressed first.
    static std::string versionText(uint32_t version);

private:
    uint16_t iocNumber;
    std::string ioUnitUniqueID;
    uint32_t maxConfiguredDrives;
};
