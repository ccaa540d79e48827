// Config: a controller's RAID configuration; its children are the controller's arrays.
#pragma once

#include <cstdint>

#include "model/RaidObject.h"

class Config : public RaidObject {
public:
    explicit Config(int32_t configID_);
    ~Config() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    int32_t getConfigID() const { return configID; }

protected:
    int32_t configID;
};
