// SCSIChannel: the SCSI bus of a controller, rendered as the element "Channel".
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "model/Channel.h"

class SCSIChannel : public Channel {
public:
    SCSIChannel(Adapter* adapter_, int32_t channelID_, int32_t initiatorID_, int32_t transferSpeed_);
    ~SCSIChannel() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    // Answers kNotSupported and changes nothing here; virtual so that a derived class can carry
    // out the change.
    virtual Ret setInitiatorID(int id);
    virtual Ret setTransferSpeed(int speed);

    int32_t getInitiatorID() const { return initiatorID; }
    int32_t getTransferSpeed() const { return transferSpeed; }

protected:
    // Protected, so a derived class whose setters succeed can update both fields; writeAttributes
    // reads them afresh each time it renders.
    int32_t initiatorID;
    int32_t transferSpeed;
};
