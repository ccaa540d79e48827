// IRAdapterFeatures: the integrated RAID levels a controller offers, each flag 0 or 1.
#pragma once

#include <cstdint>

#include "model/AdapterFeatures.h"

class IRAdapterFeatures : public AdapterFeatures {
public:
    IRAdapterFeatures(int32_t featRaid0_, int32_t featRaid1_, int32_t featRaid1E_);
    ~IRAdapterFeatures() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    int32_t getFeatRaid0() const { return featRaid0; }
    int32_t getFeatRaid1() const { return featRaid1; }
    int32_t getFeatRaid1E() const { return featRaid1E; }

private:
    int32_t featRaid0;   // integrated striping
    int32_t featRaid1;   // integrated mirroring
    int32_t featRaid1E;  // enhanced integrated mirroring
};
