// Controller discovery over the SCSI device map of the registry.
//
// Every SCSI port that the system started has a key "HARDWARE\DEVICEMAP\SCSI\SCSI PORT n"
// naming its driver; a port served by "hbampi" is an IR controller. Ports 0 to 15 are looked
// at; the hbampi ports get the controller numbers 0, 1, 2, ... in port order, and the port
// table records each number's port for the transport.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ir/RegistryKey.h"
#include "os/Win32.h"

class Adapter;
class IRAdapter;
class IRSCSIChannel;

// One logical unit that the registry lists on a bus.
struct RegistryTarget {
    int32_t targetID = 0;
    int32_t channelID = 0;

    friend bool operator==(const RegistryTarget&, const RegistryTarget&) = default;
};

namespace discovery {

// The SCSI ports examined: 0 to kPortCount - 1.
inline constexpr int kPortCount = 16;

// Whether a "Driver" value names the IR miniport: a REG_SZ text equal to "hbampi" without
// regard to case. Only the `size` bytes handed back are read; the text ends at its first zero
// or at the end of the data, whichever comes first.
bool isIRDriver(uint32_t type, const uint8_t* data, uint32_t size);

// Whether the open port key's "Driver" value names the IR miniport. Throws std::bad_alloc
// when the value cannot be buffered, as everything that discovery allocates.
bool isIRPort(HKEY portKey);

// Port n's key, open, when port n exists and is an IR port; else null.
std::unique_ptr<RegistryKey> openIRPort(int n);

// The number of IR ports among ports 0 to 15, from a fresh look at the registry.
int countControllers();

// The logical units listed below the "Target Id" keys of an open bus key, in the registry's
// order: one record per logical-unit key. Only targets 0 to 15 of the bus are listed, and
// only "Logical Unit Id" keys of 0 to 255; a key with any other number, or with anything
// after its number, is skipped.
std::vector<RegistryTarget> listRegistryTargets(Adapter* adapter, IRSCSIChannel* channel, HKEY busKey);

// One controller with its bus-0 channel and devices, or null when the controller cannot be
// built. The port table entry of controllerNumber must already be set.
IRAdapter* buildAdapter(int controllerNumber, HKEY portKey);

}  // namespace discovery
