/*
 * Supplies the answers a controller library gives for the operations its class does not override,
 * and holds the process's library pointer. Nearly every default only returns kNotSupported and
 * leaves its arguments alone, so a derived class such as IRLib replaces just what it can do. The
 * one piece of real logic is objectExists, which reaches the derived class's tree through the
 * virtual getSystem. The debug mask lives outside the object, so the constructor and setDebugMask
 * act on state shared by the whole process.
 */
#include "ops/RaidLib.h"

#include <exception>

#include "lib/Trace.h"
#include "model/System.h"

RaidLib* raidLib = nullptr;

// Constructing a library object clears a mask set earlier, so setDebugMask has to be called after
// construction to have a lasting effect.
RaidLib::RaidLib() { debugMask = 0; }

RaidLib::~RaidLib() = default;

Ret RaidLib::getControllerCount(int& count) {
    // Zeroed before the refusal, so a caller that looks only at the count sees no controllers
    // instead of an uninitialised number.
    count = 0;
    return Ret(RetCode::kNotSupported);
}

Ret RaidLib::getControllerConfig(Addr, char**) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::getControllerProgress(Addr, Progress&) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::getDeviceDriverVersion(Addr, char**) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setPhysicalDeviceState(Addr, int) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::createLogicalDrive(Addr, InterfaceULong, AddrCollection, InterfaceULong, int) {
    return Ret(RetCode::kNotSupported);
}
// IRLib does not override this one, so its callers get this refusal too; the same holds for
// synchronizeArray and for the operations from unblockLogicalDrive to clearEventLog.
Ret RaidLib::createAssignedHotSpare(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::identifyPhysicalDrive(Addr, int) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::deleteArray(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::deleteLogicalDrive(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::resetAdapterRaidConfig(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::initializeLogicalDrive(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::synchronizeArray(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::synchronizeLogicalDrive(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setAdapterChannelInitID(Addr, int) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setDeviceTransferSpeed(Addr, int) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setHardDriveWriteCacheEnable(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::getHardDriveWriteCacheEnable(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setAdapterDefective(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setAttendanceMode(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::deleteAllArrays(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::getEvents(Addr, std::string&) { return Ret(RetCode::kNotSupported); }

bool RaidLib::supportsMethod(const char*) { return false; }
const char* RaidLib::getName() { return "RaidLib"; }
void RaidLib::buildChildren() {}
// Bits are not merged: setting 4 after 1 leaves 4, not 5.
void RaidLib::setDebugMask(InterfaceULong mask) { debugMask = mask; }

Ret RaidLib::unblockLogicalDrive(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::enableBatteryBackupCache(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setHostConfigID(Addr, const char*) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setMergeGroupID(Addr, unsigned char, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setWritePolicy(Addr, unsigned char) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setPartnerConfigID(Addr, const char*) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setDataScrub(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::hotSwapRebuild(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::scanForDrives(Addr, bool) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::clearAdapterRaidConfig(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::importConfiguration(Addr) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::setStripeSize(Addr, unsigned int) { return Ret(RetCode::kNotSupported); }
Ret RaidLib::clearEventLog(Addr, unsigned int) { return Ret(RetCode::kNotSupported); }

bool RaidLib::objectExists(Addr address) const {
    System* root = getSystem();
    // IRLib has a null tree when its root could not be allocated.
    if (root == nullptr)
        return false;
    // withoutThrowing turns an exception into a Ret, which a bool answer cannot carry, so the
    // exception is caught here.
    try {
        return root->findObject(address) != nullptr;
    } catch (const std::exception&) {
        // A lookup without memory for its collection finds nothing.
        return false;
    }
}
