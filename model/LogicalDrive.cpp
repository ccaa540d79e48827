/*
 * Keeps the figures of one volume, writes them out as attributes and answers the volume commands
 * with kNotSupported. The constructor fills the fields, and no method of this class changes them
 * afterwards. The adapter and array pointers serve address matching, which needs an id from each.
 */
#include "model/LogicalDrive.h"

#include "lib/Addr.h"
#include "lib/Trace.h"
#include "model/Adapter.h"
#include "model/Array.h"
#include "model/XMLWriter.h"

LogicalDrive::LogicalDrive(Adapter* adapter_, Array* array_, int32_t logicalDriveID_, int32_t state_,
                           int32_t raidLevel_, int32_t dataSpace_, int32_t paritySpace_, bool blockedAccess_,
                           int32_t writeCacheMode_, bool lastDriveInArray_)
    : adapter(adapter_),
      array(array_),
      logicalDriveID(logicalDriveID_),
      state(state_),
      raidLevel(raidLevel_),
      dataSpace(dataSpace_),
      paritySpace(paritySpace_),
      blockedAccess(blockedAccess_),
      writeCacheMode(writeCacheMode_),
      lastDriveInArray(lastDriveInArray_) {
    trace(TraceBit::kConstruct, "Constructing LogicalDrive\n");
}

LogicalDrive::~LogicalDrive() { trace(TraceBit::kDestruct, "Destructing LogicalDrive\n"); }

bool LogicalDrive::matchesAddr(const Addr& address) const {
    // Both pointers are followed below; with either one null the address cannot be formed, so the
    // drive matches nothing.
    if (adapter == nullptr || array == nullptr)
        return false;
    // Controller 1, array 2 and drive 0 give (1, 2, 0, none, none). The array id counts here,
    // whereas RaidObject::findLogicalDrive leaves it out.
    return address == Addr(static_cast<uint32_t>(adapter->getControllerID()),
                           static_cast<uint32_t>(array->getArrayID()), static_cast<uint32_t>(logicalDriveID),
                           Addr::kNone, Addr::kNone);
}

bool LogicalDrive::isA(const char* className) const {
    // The derived drive classes end their own isA with this one, so filtering by LogicalDrive
    // finds them as well.
    return isClassName(className, "LogicalDrive") || RaidObject::isA(className);
}

void LogicalDrive::writeAttributes(XMLWriter& writer) {
    writer.addAttribute("logicalDriveID", logicalDriveID);
    writer.addAttribute("state", state);
    writer.addAttribute("raidLevel", raidLevel);
    writer.addAttribute("dataSpace", dataSpace);
    writer.addAttribute("paritySpace", paritySpace);
    writer.addAttribute("blockedAccess", blockedAccess);
    writer.addAttribute("writeCacheMode", writeCacheMode);
    writer.addAttribute("lastDriveInArray", lastDriveInArray);
}

const char* LogicalDrive::getClassName() const { return "LogicalDrive"; }

const char* LogicalDrive::getElementName() const { return "LogicalDrive"; }

// These four commands return without touching the drive's fields; identify also ignores its
// argument.
Ret LogicalDrive::synchronize() { return Ret(RetCode::kNotSupported); }
Ret LogicalDrive::initialize() { return Ret(RetCode::kNotSupported); }
Ret LogicalDrive::deleteLogicalDrive() { return Ret(RetCode::kNotSupported); }
Ret LogicalDrive::identify(bool) { return Ret(RetCode::kNotSupported); }
