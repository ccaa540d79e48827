// IRLib: the library for IR controllers. It owns the cached configuration tree, finds the
// object that each operation's address names, checks its kind and hands the work to it;
// the tree objects know how to talk to the hardware. Only getControllerConfig rebuilds
// the tree, so a caller reads the configuration again after changing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ops/RaidLib.h"
#include "os/Export.h"

class IRSystem;
class RaidObject;

// A controller whose configuration could not be read: a request to it that the driver could
// not carry out (after its retries).
struct ControllerReadFailure {
    int32_t controller = -1;  // the controller number
    uint32_t port = 0;        // its SCSI port ("Scsi Port N" of the registry)
    std::string request;      // the request that failed: "IOC page 2 header", "INQUIRY", ...
    std::string object;       // what it asked about: "controller 0", "device 0:0:4", ...
    uint32_t error = 0;       // the Windows error
};

class KELPRA_EXPORT IRLib : public RaidLib {
public:
    // Starts with an empty tree: every lookup fails until the first getControllerConfig.
    IRLib();
    ~IRLib() override;

    Ret getControllerCount(int& count) override;
    Ret getControllerConfig(Addr address, char** buffer) override;
    Ret getControllerProgress(Addr address, Progress& progress) override;
    Ret getDeviceDriverVersion(Addr address, char** version) override;
    Ret setPhysicalDeviceState(Addr address, int state) override;
    Ret createLogicalDrive(Addr address, InterfaceULong level, AddrCollection devices, InterfaceULong size,
                           int flag) override;
    Ret identifyPhysicalDrive(Addr address, int mode) override;
    Ret deleteArray(Addr address) override;
    Ret deleteLogicalDrive(Addr address) override;
    Ret resetAdapterRaidConfig(Addr address) override;
    Ret initializeLogicalDrive(Addr address) override;
    Ret synchronizeLogicalDrive(Addr address) override;
    Ret setAdapterChannelInitID(Addr address, int id) override;
    Ret setDeviceTransferSpeed(Addr address, int speed) override;
    Ret setHardDriveWriteCacheEnable(Addr address, bool enable) override;
    Ret getHardDriveWriteCacheEnable(Addr address) override;
    Ret setAdapterDefective(Addr address) override;
    Ret setAttendanceMode(Addr address, bool unattended) override;
    Ret deleteAllArrays(Addr address) override;
    Ret getEvents(Addr address, std::string& events) override;
    System* getSystem() const override;
    bool supportsMethod(const char* name) override;
    const char* getName() override;
    void buildChildren() override;

    // Additions of this library, outside RaidLib's fixed order.

    // getControllerConfig that reads each controller on its own: the document holds every
    // controller read whole, and `unread` (cleared first) names each controller that a
    // transport failure kept from being read, with that failure; their numbers stay theirs.
    // The cached tree becomes the one the document shows. Answers -4 only when the registry
    // itself could not be read, -2 without a buffer, -3 without memory (the cached tree then
    // stays as it was).
    Ret getControllerConfigOfEach(Addr address, char** buffer, std::vector<ControllerReadFailure>& unread);

    // The progress of the one logical drive at the address (its resync, or that none runs),
    // with the logical drive's own number; -2 when the address names no logical drive.
    Ret getLogicalDriveProgress(Addr address, Progress& progress);

    // The SCSI port number (the n of \\.\ScsiN:) that the last configuration read found for
    // the controller at `address`, by its adapter id (0 to 31; 0 before the first read); -2
    // for another adapter id.
    Ret getControllerPort(Addr address, uint32_t& port);

private:
    Ret readConfig(char** buffer, std::vector<ControllerReadFailure>* unread);
    // The object at the address when it is of the kind named, else null.
    RaidObject* findOfKind(const Addr& address, const char* kind) const;

    IRSystem* tree = nullptr;
};
