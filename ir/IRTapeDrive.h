// IRTapeDrive: a tape drive on an IR controller's channel. It keeps the SCSI status of the
// last command of its inquiry (8 when the drive answered BUSY).
#pragma once

#include <cstdint>

#include "model/TapeDrive.h"

class DeviceInquiry;

class IRTapeDrive : public TapeDrive {
public:
    IRTapeDrive(Adapter* adapter_, Channel* channel_, const DeviceInquiry& inquiry);

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;

    int32_t getScsiStatus() const { return scsiStatus; }

private:
    int32_t scsiStatus;
};
