/*
 * Implements the generic controller: construction fills the fields, writeAttributes passes them to
 * the XML writer, and getLimit picks one of the limits by number. The operations are virtual and
 * answer kNotSupported without touching their arguments, so a derived class gains an operation by
 * overriding it.
 */
#include "model/Adapter.h"

#include "lib/Trace.h"
#include "model/OwnedText.h"
#include "model/XMLWriter.h"

Adapter::Adapter(int32_t controllerType_, int32_t controllerID_, int32_t controllerStatus_, const char* biosVersion_,
                 const char* firmwareVersion_, const char* driverVersion_, int32_t physicalSlot_, bool unattended_,
                 int32_t maxLogicalDrives_, int32_t maxArrays_, int32_t maxSpannedArrays_, int32_t maxChannels_,
                 int32_t maxID_, int32_t maxDevicesPerArray_, int32_t maxControllers_)
    : controllerType(controllerType_),
      controllerID(controllerID_),
      controllerStatus(controllerStatus_),
      biosVersion(ownedText(biosVersion_)),
      firmwareVersion(ownedText(firmwareVersion_)),
      driverVersion(ownedText(driverVersion_)),
      physicalSlot(physicalSlot_),
      unattended(unattended_),
      maxLogicalDrives(maxLogicalDrives_),
      maxArrays(maxArrays_),
      maxSpannedArrays(maxSpannedArrays_),
      maxChannels(maxChannels_),
      maxID(maxID_),
      maxDevicesPerArray(maxDevicesPerArray_),
      maxControllers(maxControllers_) {
    trace(TraceBit::kConstruct, "Constructing Adapter\n");
}

Adapter::~Adapter() { trace(TraceBit::kDestruct, "Destructing Adapter\n"); }

// The one-argument Addr leaves the other four ids at none, and equality then requires that of the
// address too. For controller 0, (0, 255, 255, 255, 4) does not match, although its getType is
// ADAPTER.
bool Adapter::matchesAddr(const Addr& address) const { return address == Addr(static_cast<uint32_t>(controllerID)); }

// Falls back to the base class, so an Adapter also answers to the names RaidObject accepts. An
// override has to chain here in the same way to keep answering to "Adapter".
bool Adapter::isA(const char* className) const {
    return isClassName(className, "Adapter") || RaidObject::isA(className);
}

// The document shows controllerID before controllerType.
void Adapter::writeAttributes(XMLWriter& writer) {
    writer.addAttribute("controllerID", controllerID);
    writer.addAttribute("controllerType", controllerType);
    writer.addAttribute("controllerStatus", controllerStatus);
    // The three text getters hand out pointers into this object's own strings, which hold only
    // while the object lives and the strings stay unchanged.
    writer.addAttribute("biosVersion", getBiosVersion());
    writer.addAttribute("firmwareVersion", getFirmwareVersion());
    writer.addAttribute("driverVersion", getDriverVersion());
    writer.addAttribute("physicalSlot", physicalSlot);
    writer.addAttribute("unattended", unattended);
    writer.addAttribute("maxLogicalDrives", maxLogicalDrives);
    writer.addAttribute("maxArrays", maxArrays);
    writer.addAttribute("maxSpannedArrays", maxSpannedArrays);
    writer.addAttribute("maxChannels", maxChannels);
    writer.addAttribute("maxID", maxID);
    writer.addAttribute("maxDevicesPerArray", maxDevicesPerArray);
    writer.addAttribute("maxControllers", maxControllers);
}

const char* Adapter::getClassName() const { return "Adapter"; }

// The name in the document differs from the class name: isA compares with "Adapter", not with
// "Controller".
const char* Adapter::getElementName() const { return "Controller"; }

// The caller's Progress keeps whatever it held before, so the return code has to be checked before
// it is read. The text passed to getEvents is left alone in the same way.
Ret Adapter::getProgress(Progress&) { return Ret(RetCode::kNotSupported); }
Ret Adapter::setDefective() { return Ret(RetCode::kNotSupported); }
Ret Adapter::setAttendanceMode(bool) { return Ret(RetCode::kNotSupported); }
Ret Adapter::deleteAllArrays() { return Ret(RetCode::kNotSupported); }
Ret Adapter::resetRaidConfig() { return Ret(RetCode::kNotSupported); }
Ret Adapter::getEvents(std::string&) { return Ret(RetCode::kNotSupported); }

int32_t Adapter::getLimit(int which) const {
    switch (which) {
        case 1:
            return maxLogicalDrives;
        case 2:
            return maxArrays;
        case 3:
            return maxSpannedArrays;
        case 4:
            return maxChannels;
        case 5:
            return maxID;
        case 6:
            return maxDevicesPerArray;
        case 7:
            return maxControllers;
        // Numbers such as 0 and 8 end here. The answer looks the same as a limit that was stored
        // as 0.
        default:
            return 0;
    }
}

// Address and device list arrive by value, so an override can change them without affecting the
// caller's objects.
Ret Adapter::createLogicalDrive(Addr, uint32_t, AddrCollection, uint32_t, int) { return Ret(RetCode::kNotSupported); }
Ret Adapter::identify(bool) { return Ret(RetCode::kNotSupported); }
