// The driver's own requests (adapter information and the event queue): the control code,
// the function codes and the layout of the adapter information the driver returns.
#pragma once

#include <cstdint>

namespace driverinfo {

inline constexpr uint32_t kControlCode = 0x8043494D;

// After the SRB_IO_CONTROL header (mpi/MpiWire.h).
inline constexpr uint32_t kFunction = 28;  // 32-bit function code
inline constexpr uint32_t kReserved = 32;  // 32-bit, 0
inline constexpr uint32_t kData = 36;      // the function's data, sent and returned in place

inline constexpr uint32_t kFunctionAdapterInfo = 1;
inline constexpr uint32_t kFunctionEventQuery = 10;
inline constexpr uint32_t kFunctionEventEnable = 11;
inline constexpr uint32_t kFunctionEventRead = 12;

// SRB Length of a request: the adapter information has its own; the event functions send
// their data length plus the function block.
inline constexpr uint32_t kAdapterInfoLength = 84;
inline constexpr uint32_t kEventLengthExtra = 16;

// Adapter information at kData.
inline constexpr uint32_t kInfoPortNumber = 4;
inline constexpr uint32_t kInfoPciDeviceID = 8;
inline constexpr uint32_t kInfoPciDeviceHWRev = 12;
inline constexpr uint32_t kInfoPciSubsystemID = 16;
inline constexpr uint32_t kInfoPciSubsystemVendorID = 20;
inline constexpr uint32_t kInfoDevicesAttached = 24;
inline constexpr uint32_t kInfoMpiFWVersion = 28;
inline constexpr uint32_t kInfoMpiBIOSVersion = 32;
inline constexpr uint32_t kInfoHostDriverVersion = 36;
inline constexpr uint32_t kInfoHostDriverVersionSize = 40;
inline constexpr uint32_t kInfoSize = 76;

}  // namespace driverinfo
