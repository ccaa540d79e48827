// System: the root of the configuration tree; one child per controller.
#pragma once

#include "model/RaidObject.h"

class System : public RaidObject {
public:
    System();
    ~System() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    // The number of controllers present; the generic system knows none.
    virtual int getControllerCount();
};
