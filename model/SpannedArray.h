// SpannedArray: an array of arrays; completes the model, never built.
#pragma once

#include <cstdint>

#include "model/Array.h"

class SpannedArray : public Array {
public:
    SpannedArray(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_);
    ~SpannedArray() override;

    bool isA(const char* className) const override;
    const char* getClassName() const override;
};
