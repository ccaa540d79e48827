// BasicArray: an array of physical disks, the only kind the controllers build.
#pragma once

#include <cstdint>

#include "model/Array.h"

class BasicArray : public Array {
public:
    BasicArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_);
    ~BasicArray() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
};
