// RaidLib: the interface through which the native entry points and other native modules
// reach one family of RAID controllers. The order of the virtual operations is part of
// the exported interface and must not change. Every default answers Ret(-1) (not
// supported), so an implementation overrides only what its hardware can do. No operation
// throws: an implementation answers Ret(-3) when memory runs out.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Addr.h"
#include "lib/AddrCollection.h"
#include "lib/Progress.h"
#include "lib/Ret.h"
#include "os/Export.h"
#include "os/InterfaceTypes.h"

class System;

class KELPRA_EXPORT RaidLib {
public:
    // Sets the debug mask to 0.
    RaidLib();
    virtual ~RaidLib();
    RaidLib(const RaidLib&) = delete;
    RaidLib& operator=(const RaidLib&) = delete;

    // Sets count to 0.
    virtual Ret getControllerCount(int& count);
    // buffer is the address of the caller's pointer to a heap text buffer; an operation
    // may replace the buffer, and the caller frees whatever the pointer holds afterwards.
    // A null address is refused with Ret(-2).
    virtual Ret getControllerConfig(Addr address, char** buffer);
    virtual Ret getControllerProgress(Addr address, Progress& progress);
    virtual Ret getDeviceDriverVersion(Addr address, char** version);
    virtual Ret setPhysicalDeviceState(Addr address, int state);
    virtual Ret createLogicalDrive(Addr address, InterfaceULong level, AddrCollection devices, InterfaceULong size,
                                   int flag);
    virtual Ret createAssignedHotSpare(Addr address);
    virtual Ret identifyPhysicalDrive(Addr address, int mode);
    virtual Ret deleteArray(Addr address);
    virtual Ret deleteLogicalDrive(Addr address);
    virtual Ret resetAdapterRaidConfig(Addr address);
    virtual Ret initializeLogicalDrive(Addr address);
    virtual Ret synchronizeArray(Addr address);
    virtual Ret synchronizeLogicalDrive(Addr address);
    virtual Ret setAdapterChannelInitID(Addr address, int id);
    virtual Ret setDeviceTransferSpeed(Addr address, int speed);
    virtual Ret setHardDriveWriteCacheEnable(Addr address, bool enable);
    virtual Ret getHardDriveWriteCacheEnable(Addr address);
    virtual Ret setAdapterDefective(Addr address);
    virtual Ret setAttendanceMode(Addr address, bool unattended);
    virtual Ret deleteAllArrays(Addr address);
    virtual Ret getEvents(Addr address, std::string& events);
    // The cached configuration tree, or null; the caller does not own it.
    virtual System* getSystem() const = 0;
    virtual bool supportsMethod(const char* name);
    // A static text; the caller must not free or change it.
    virtual const char* getName();
    virtual void buildChildren();
    // Replaces the process-wide debug mask whole.
    virtual void setDebugMask(InterfaceULong mask);
    virtual Ret unblockLogicalDrive(Addr address);
    virtual Ret enableBatteryBackupCache(Addr address, bool enable);
    virtual Ret setHostConfigID(Addr address, const char* id);
    virtual Ret setMergeGroupID(Addr address, unsigned char group, bool merge);
    virtual Ret setWritePolicy(Addr address, unsigned char policy);
    virtual Ret setPartnerConfigID(Addr address, const char* id);
    virtual Ret setDataScrub(Addr address, bool enable);
    virtual Ret hotSwapRebuild(Addr address, bool enable);
    virtual Ret scanForDrives(Addr address, bool enable);
    virtual Ret clearAdapterRaidConfig(Addr address);
    virtual Ret importConfiguration(Addr address);
    virtual Ret setStripeSize(Addr address, unsigned int size);
    virtual Ret clearEventLog(Addr address, unsigned int flags);

    // Whether the cached tree holds an object at the address; false while there is no tree,
    // and false when the lookup itself runs out of memory.
    bool objectExists(Addr address) const;
};

// The single library object, null while there is none.
extern KELPRA_EXPORT RaidLib* raidLib;
