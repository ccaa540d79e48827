// TapeDrive: a tape drive (SCSI device type 1) on a channel; its state is always 0.
// Unlike the other classes it announces neither construction nor destruction.
#pragma once

#include <cstdint>

#include "model/PhysicalDevice.h"

class TapeDrive : public PhysicalDevice {
public:
    TapeDrive(Adapter* adapter_, Channel* channel_, int32_t deviceID_, const char* vendor_, const char* model_,
              const char* serialNumber_, const char* firmwareLevel_, const char* fruNumber_);

    bool isA(const char* className) const override;
    const char* getClassName() const override;
    const char* getElementName() const override;
};
