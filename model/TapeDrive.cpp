/*
 * Narrows PhysicalDevice to tape drives: the constructor fixes the device type as
 * kSequentialAccess and passes 0 just before fruNumber_, handing everything else on unchanged.
 * Attributes are inherited; only the names differ.
 */
#include "model/TapeDrive.h"

TapeDrive::TapeDrive(Adapter* adapter_, Channel* channel_, int32_t deviceID_, const char* vendor_, const char* model_,
                     const char* serialNumber_, const char* firmwareLevel_, const char* fruNumber_)
    : PhysicalDevice(adapter_, channel_, deviceID_, kSequentialAccess, vendor_, model_, serialNumber_, firmwareLevel_,
                     0, fruNumber_) {}

bool TapeDrive::isA(const char* className) const {
    return isClassName(className, "TapeDrive") || PhysicalDevice::isA(className);
}

const char* TapeDrive::getClassName() const { return "TapeDrive"; }

const char* TapeDrive::getElementName() const { return "TapeDrive"; }
