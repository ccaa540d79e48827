// Win32AdapterInfo: what the driver knows about the adapter (PCI identity, port number,
// firmware, BIOS and driver versions), read once in the constructor.
#pragma once

#include <cstdint>

#include "mpi/Win32Command.h"

// The driver's adapter information, copied field by field from the reply.
struct DriverAdapterInfo {
    uint32_t reserved = 0;  // first word, not interpreted
    uint32_t portNumber = 0;
    uint32_t pciDeviceID = 0;
    uint32_t pciDeviceHWRev = 0;
    uint32_t pciSubsystemID = 0;
    uint32_t pciSubsystemVendorID = 0;
    uint32_t devicesAttached = 0;
    uint32_t mpiFWVersion = 0;    // four bytes, highest-addressed the major number
    uint32_t mpiBIOSVersion = 0;  // the same
    // The driver's version text: at most 40 characters, always terminated here even when
    // the driver fills all 40 bytes; without the driver's "HBAMPI-" prefix.
    char hostDriverVersion[41] = {};
};

class Win32AdapterInfo : public Win32Command {
public:
    explicit Win32AdapterInfo(int adapterID);
    ~Win32AdapterInfo() override;

    // The kept information; all zero unless the request succeeded.
    DriverAdapterInfo getInfo() const { return info; }

private:
    DriverAdapterInfo info;
};
