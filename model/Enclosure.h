// Enclosure: an enclosure processor (SCSI device type 3) on a channel. No SAF-TE data is
// read, so safteDataValid is always false.
#pragma once

#include <cstdint>

#include "model/PhysicalDevice.h"

class Enclosure : public PhysicalDevice {
public:
    Enclosure(Adapter* adapter_, Channel* channel_, int32_t deviceID_, const char* vendor_, const char* model_,
              const char* serialNumber_, const char* firmwareLevel_, int32_t state_, const char* fruNumber_);
    ~Enclosure() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    bool getSafteDataValid() const { return safteDataValid; }

protected:
    bool safteDataValid = false;
};
