/*
 * Looks a method name up in a fixed table, from first entry to last, on behalf of
 * IRLib::supportsMethod.
 */
#include "ops/SupportedMethods.h"

#include <cstring>
#include <iterator>

namespace {

// Compared in this order; the first match answers. "deleteArray" and
// "getHardDriveWriteCacheEnable" are deliberately absent.
constexpr const char* kIRMethods[] = {
    "createLogicalDrive",      "deleteAllArrays",
    "deleteLogicalDrive",      "getControllerConfig",
    "getControllerCount",      "getControllerProgress",
    "getDeviceDriverVersion",  "getEvents",
    "getHardDriveWriteCache",  "getSystem",
    "identifyPhysicalDrive",   "initializeLogicalDrive",
    "resetAdapterRaidConfig",  "setAdapterChannelInitID",
    "setAdapterDefective",     "setAttendanceMode",
    "setDeviceTransferSpeed",  "setHardDriveWriteCacheEnable",
    "setPhysicalDeviceState",  "supportsMethod",
    "synchronizeLogicalDrive",
};
// Adding or removing a name stops the build until this count is changed with it.
static_assert(std::size(kIRMethods) == 21);

}  // namespace

bool irSupportsMethod(const char* name) {
    // strcmp has undefined behaviour on a null pointer, so this test must come first.
    if (name == nullptr)
        return false;
    for (const char* method : kIRMethods) {
        // The whole name must match, including case: "getEvents" is found, "getevents" and
        // "getEvent" are not.
        if (std::strcmp(name, method) == 0)
            return true;
    }
    return false;
}
