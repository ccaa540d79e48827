// DeviceInquiry: everything the device scan learns about one target, gathered in the
// constructor: what the device is (INQUIRY), and for a disk its capacity, its write cache and
// whether that can be changed, whether sector 0 carries partitions, and whether the disk is
// newly inserted (then its SMART reporting is set up). The state code follows from the
// answers and from the device's RAID role.
#pragma once

#include <cstdint>
#include <string>

#include "lib/DeviceTables.h"
#include "scsi/DirectCDB.h"

class DeviceInquiry : public DirectCDB {
public:
    // State codes of a physical device.
    static constexpr int32_t kStateOrdinary = 129;
    static constexpr int32_t kStateMember = 137;
    static constexpr int32_t kStateHotSpare = 133;
    static constexpr int32_t kStateFailed = 8;
    static constexpr int32_t kStateFailedHotSpare = 4;

    // SCSI peripheral device types.
    static constexpr int32_t kTypeDisk = 0;
    static constexpr int32_t kTypeTape = 1;
    static constexpr int32_t kTypeProcessor = 3;

    DeviceInquiry(int adapterID, unsigned bus, unsigned scsiID);
    ~DeviceInquiry() override;

    int32_t getDeviceType() const { return deviceType; }
    void setDeviceType(int32_t type) { deviceType = type; }
    std::string getVendor() const { return vendor; }
    std::string getProduct() const { return product; }
    std::string getFirmwareLevel() const { return firmwareLevel; }
    std::string getFruNumber() const { return fruNumber; }
    std::string getSerialNumber() const { return serialNumber; }
    // Last logical block address.
    uint32_t getCapacity() const { return capacity; }
    uint32_t getCapacityMB() const { return capacity >> 11; }
    int32_t getBusWidth() const { return busWidth; }
    int32_t getDeviceID() const { return deviceID; }
    bool getCachePolicyChangeable() const { return cachePolicyChangeable; }
    // 4 on and changeable, 0 off and changeable, 2 not changeable.
    int32_t getWriteCacheValue() const;
    bool hasOSPartition() const { return osPartition; }
    bool hasGPTPartition() const { return gptPartition; }
    int32_t getDeviceState() const { return deviceState; }
    bool isValid() const { return valid; }
    bool getPfaError() const;
    // The RAID physical disk number of a member or hot spare, else 255.
    uint32_t getPhysDiskNum() const { return isRaidDisk() ? physDiskNum : 255; }
    // The Ret of the last command sent.
    Ret getResult() const { return lastResult; }

private:
    void identify();
    void askCapacityAndCache();
    void checkPartitions();
    void checkNewDrive();
    void setUpSmart();
    int32_t stateCode() const;

    int32_t deviceType = 0;
    std::string vendor;
    std::string product;
    std::string firmwareLevel;
    std::string fruNumber;
    std::string serialNumber;
    uint32_t capacity = 0;
    int32_t busWidth = 0;
    int32_t deviceID;
    bool writeCacheEnabled = false;
    bool cachePolicyChangeable = false;
    bool valid = true;
    bool osPartition = false;
    bool gptPartition = false;
    int32_t deviceState = 0;
    Ret lastResult;
};
