// Ret: the result record of every library operation and of every command.
// Fourteen 32-bit fields in a fixed order; the Java side copies them field by field.
#pragma once

#include <cstdint>

class Ret {
public:
    Ret() = default;
    explicit Ret(int32_t returnCode) : iReturnCode(returnCode) {}

    int32_t GetReturnCode() const { return iReturnCode; }
    int32_t GetAPIReturnCode() const { return iAPIReturnCode; }
    int32_t GetIOCTLReturnCode() const { return iIOCTLReturnCode; }
    int32_t GetRetryNumber() const { return iRetryNumber; }
    uint32_t GetUnsignedReturnValue() const { return iunSignedReturnValue; }
    int32_t GetSignedReturnValue() const { return iSignedReturnValue; }
    int32_t getIOCStatus() const { return iIOCStatus; }
    uint32_t getIOCLogInfo() const { return lIOCLogInfo; }
    int32_t getSCSIState() const { return iSCSIState; }
    int32_t getSCSIStatus() const { return iSCSIStatus; }
    int32_t getSenseDataError() const { return iSenseDataErrorCode; }
    int32_t getSenseKey() const { return iSenseKey; }
    int32_t getSenseCode() const { return iSenseCode; }
    int32_t getSenseCodeQualifier() const { return iSenseCodeQualifier; }

    void SetReturnCode(int32_t v) { iReturnCode = v; }
    void SetAPIReturnCode(int32_t v) { iAPIReturnCode = v; }
    void SetIOCTLReturnCode(int32_t v) { iIOCTLReturnCode = v; }
    void SetRetryNumber(int32_t v) { iRetryNumber = v; }
    void SetUnsignedReturnValue(uint32_t v) { iunSignedReturnValue = v; }
    void SetSignedReturnValue(int32_t v) { iSignedReturnValue = v; }
    void setIOCStatus(int32_t v) { iIOCStatus = v; }
    void setIOCLogInfo(uint32_t v) { lIOCLogInfo = v; }
    void setSCSIState(int32_t v) { iSCSIState = v; }
    void setSCSIStatus(int32_t v) { iSCSIStatus = v; }
    void setSenseDataError(int32_t v) { iSenseDataErrorCode = v; }
    void setSenseKey(int32_t v) { iSenseKey = v; }
    void setSenseCode(int32_t v) { iSenseCode = v; }
    void setSenseCodeQualifier(int32_t v) { iSenseCodeQualifier = v; }

    friend bool operator==(const Ret&, const Ret&) = default;

private:
    int32_t iReturnCode = 0;
    int32_t iAPIReturnCode = 0;
    int32_t iIOCTLReturnCode = 0;
    int32_t iRetryNumber = 0;
    uint32_t iunSignedReturnValue = 0;
    int32_t iSignedReturnValue = 0;
    int32_t iIOCStatus = 0;
    uint32_t lIOCLogInfo = 0;
    int32_t iSCSIState = 0;
    int32_t iSCSIStatus = 0;
    int32_t iSenseDataErrorCode = 0;
    int32_t iSenseKey = 0;
    int32_t iSenseCode = 0;
    int32_t iSenseCodeQualifier = 0;
};

// The library's return codes (Ret::GetReturnCode).
namespace RetCode {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kNotSupported = -1;
inline constexpr int32_t kBadRequest = -2;    // no tree, no object, wrong kind, out of range
inline constexpr int32_t kNoMemory = -3;
inline constexpr int32_t kDriverFailed = -4;  // the I/O control failed; wins over kIOCFailed
inline constexpr int32_t kIOCFailed = -5;     // failing IOCStatus, or a page or action unusable
inline constexpr int32_t kNothingDone = -9;
}  // namespace RetCode
