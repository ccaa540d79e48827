// Chunk: one piece of physical disk space that a logical drive occupies. The pair of
// channel and device ids names the disk; the chunk does not point to it.
#pragma once

#include <cstdint>

#include "model/RaidObject.h"

class Chunk : public RaidObject {
public:
    Chunk(int32_t channelID_, int32_t deviceID_, int32_t startSector_, int32_t numSectors_, int32_t reserved_);
    ~Chunk() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    int32_t getChannelID() const { return channelID; }
    int32_t getDeviceID() const { return deviceID; }
    int32_t getStartSector() const { return startSector; }
    int32_t getNumSectors() const { return numSectors; }
    int32_t getReserved() const { return reserved; }

protected:
    int32_t channelID;
    int32_t deviceID;
    int32_t startSector;
    int32_t numSectors;
    int32_t reserved;
};
