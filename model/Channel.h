// Channel: one bus of a controller; the physical devices on it are its children.
#pragma once

#include <cstdint>

#include "model/RaidObject.h"

class Adapter;

class Channel : public RaidObject {
public:
    // The adapter is not owned; it is the channel's parent and outlives it.
    Channel(Adapter* adapter_, int32_t channelID_);
    ~Channel() override;

    // (adapter's controllerID, none, none, channelID, none).
    bool matchesAddr(const Addr& address) const override;
    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    Adapter* getAdapter() const { return adapter; }
    int32_t getChannelID() const { return channelID; }

protected:
    Adapter* adapter;
    int32_t channelID;
};
