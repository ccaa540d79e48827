// HardDrive: a disk (SCSI device type 0) on a channel.
#pragma once

#include <cstdint>

#include "model/PhysicalDevice.h"

class HardDrive : public PhysicalDevice {
public:
    // The adapter and channel pointers are kept and must outlive the disk; the texts are copied,
    // so the caller may release them after the call.
    HardDrive(Adapter* adapter_, Channel* channel_, int32_t deviceID_, uint32_t size_, int32_t state_,
              const char* vendor_, const char* model_, const char* serialNumber_, const char* firmwareLevel_,
              bool pfaError_, int32_t writeCacheEnable_, bool writeCacheEnableSupported_, bool selfTestSupported_,
              bool OSPartition_, const char* fruNumber_);
    ~HardDrive() override;

    bool isA(const char* className) const override;
    void writeAttributes(XMLWriter& writer) override;
    const char* getClassName() const override;
    const char* getElementName() const override;

    // Both commands return kNotSupported in this class and leave the fields alone.
    virtual Ret setWriteCacheEnable(bool enable);
    virtual Ret identify(bool on);

    uint32_t getSize() const { return size; }
    bool getPfaError() const { return pfaError; }
    int32_t getWriteCacheEnable() const { return writeCacheEnable; }
    bool getWriteCacheEnableSupported() const { return writeCacheEnableSupported; }
    bool getSelfTestSupported() const { return selfTestSupported; }
    bool getOSPartition() const { return OSPartition; }

protected:
    // Unsigned, unlike the size of an Array: 3000000000 fits here but not in an int32_t.
    uint32_t size;
    bool pfaError;
    // An integer rather than a bool, so it can hold more than two values. It is stored and written
    // without regard to writeCacheEnableSupported.
    int32_t writeCacheEnable;
    bool writeCacheEnableSupported;
    bool selfTestSupported;
    bool OSPartition;
};
