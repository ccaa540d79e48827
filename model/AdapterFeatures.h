// AdapterFeatures: what a controller offers; a child of its controller. The generic
// class has no attributes; the IR class adds the feature flags.
#pragma once

#include "model/RaidObject.h"

class AdapterFeatures : public RaidObject {
public:
    AdapterFeatures();
    ~AdapterFeatures() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
    const char* getElementName() const override;
};
