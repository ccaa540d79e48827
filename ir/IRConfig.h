// IRConfig: a controller's RAID configuration; every IR controller has exactly one, with
// configuration id 0, whose children are the controller's arrays.
#pragma once

#include <cstdint>

#include "model/Config.h"

class IRConfig : public Config {
public:
    explicit IRConfig(int32_t configID_);
    ~IRConfig() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
};
