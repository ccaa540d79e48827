/*
 * Asks the miniport driver for its adapter information and keeps a decoded copy. The constructor
 * does all the work: it builds the request, marks it as reading only, sends it and parses the
 * reply. The driver answers in the same buffer, so parsing comes after execute(), and a failed
 * request leaves the copy at its zero defaults.
 */
#include "mpi/Win32AdapterInfo.h"

#include <cstring>

#include "lib/ByteOrder.h"
#include "lib/Trace.h"
#include "mpi/DriverInfoWire.h"
#include "mpi/DriverRequest.h"

namespace {

constexpr char kVersionPrefix[] = "HBAMPI-";
// sizeof counts the terminating zero, so 8 - 1 leaves the 7 characters to compare.
constexpr size_t kVersionPrefixLength = sizeof kVersionPrefix - 1;

DriverAdapterInfo parseInfo(const uint8_t* data) {
    using namespace driverinfo;
    DriverAdapterInfo info;
    info.reserved = le::get32(data);
    info.portNumber = le::get32(data + kInfoPortNumber);
    info.pciDeviceID = le::get32(data + kInfoPciDeviceID);
    info.pciDeviceHWRev = le::get32(data + kInfoPciDeviceHWRev);
    info.pciSubsystemID = le::get32(data + kInfoPciSubsystemID);
    info.pciSubsystemVendorID = le::get32(data + kInfoPciSubsystemVendorID);
    info.devicesAttached = le::get32(data + kInfoDevicesAttached);
    info.mpiFWVersion = le::get32(data + kInfoMpiFWVersion);
    info.mpiBIOSVersion = le::get32(data + kInfoMpiBIOSVersion);
    // The text ends at its first zero byte, or after 40 bytes without one.
    const auto* text = reinterpret_cast<const char*>(data + kInfoHostDriverVersion);
    size_t length = 0;
    while (length < kInfoHostDriverVersionSize && text[length] != '\0') ++length;
    size_t skip = 0;
    // The length test comes first, so text shorter than the prefix is never compared past its end.
    if (length >= kVersionPrefixLength && std::memcmp(text, kVersionPrefix, kVersionPrefixLength) == 0)
        skip = kVersionPrefixLength;
    // With "HBAMPI-1.20" length is 11 and skip 7, so 4 characters are copied and the terminator
    // goes to index 4. Without the prefix a full 40 characters still leave index 40 for it.
    std::memcpy(info.hostDriverVersion, text + skip, length - skip);
    info.hostDriverVersion[length - skip] = '\0';
    return info;
}

}  // namespace

Win32AdapterInfo::Win32AdapterInfo(int adapter) : Win32Command(adapter) {
    trace(TraceBit::kConstruct, "Constructing Win32AdapterInfo command\n");
    driverinfo::buildDriverRequest(buffer.get(), bufferSize, driverinfo::kAdapterInfoLength,
                                   driverinfo::kFunctionAdapterInfo);
    // This has to precede execute(): an undescribed request counts as a configuration change,
    // which would rule out retries and discard the kept pages.
    describeRequest("adapter information", Effect::kReads);
    result = execute();
    // Equality with a default Ret means no error was recorded; otherwise the buffer may not hold
    // an answer, and the traces below print zeros.
    if (result == Ret())
        info = parseInfo(buffer.get() + driverinfo::kData);

    trace(TraceBit::kResult, "\tMPI Port Number\t\t%d\n", static_cast<int>(info.portNumber));
    trace(TraceBit::kResult, "\tPCI Device ID\t\t%04x\n", static_cast<unsigned>(info.pciDeviceID));
    trace(TraceBit::kResult, "\tPCI Device H/W Rev\t%d\n", static_cast<int>(info.pciDeviceHWRev));
    trace(TraceBit::kResult, "\tPCI Subsystem ID\t%04x\n", static_cast<unsigned>(info.pciSubsystemID));
    trace(TraceBit::kResult, "\tPCI Subsystem Vendor ID\t%04x\n", static_cast<unsigned>(info.pciSubsystemVendorID));
    trace(TraceBit::kResult, "\t# of Devices Attached\t%d\n", static_cast<int>(info.devicesAttached));
    trace(TraceBit::kResult, "\tMPI F/W Version\t\t%x\n", static_cast<unsigned>(info.mpiFWVersion));
    trace(TraceBit::kResult, "\tMPI BIOS Version:\t%x\n", static_cast<unsigned>(info.mpiBIOSVersion));
    trace(TraceBit::kResult, "\tHost Driver Version:\t%s\n\n\n", info.hostDriverVersion);
}

Win32AdapterInfo::~Win32AdapterInfo() { trace(TraceBit::kDestruct, "Destructing Win32AdapterInfo command\n"); }
