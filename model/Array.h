// Array: disk space of a controller that holds a logical drive (its child).
#pragma once

#include <cstdint>

#include "lib/Ret.h"
#include "model/RaidObject.h"

class Adapter;

class Array : public RaidObject {
public:
    // nestedLevel: 1 for an array of physical disks, 2 for an array of arrays.
    static constexpr int32_t kBasicLevel = 1;
    static constexpr int32_t kSpannedLevel = 2;

    // The adapter is not owned. stripeSize starts at 0.
    Array(Adapter* adapter_, int32_t arrayID_, int32_t size_, int32_t freeSpace_, int32_t nestedLevel_);
    ~Array() override;

    // (adapter's controllerID, arrayID, none, none, none).
    bool matchesAddr(const Addr& address) const override;
    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    virtual Ret deleteArray();

    Adapter* getAdapter() const { return adapter; }
    int32_t getArrayID() const { return arrayID; }
    int32_t getSize() const { return size; }
    int32_t getFreeSpace() const { return freeSpace; }
    int32_t getNestedLevel() const { return nestedLevel; }
    int32_t getStripeSize() const { return stripeSize; }

protected:
    Adapter* adapter;
    int32_t arrayID;
    int32_t size;
    int32_t freeSpace;
    int32_t nestedLevel;
    int32_t stripeSize = 0;
};
