// The first read of the current library operation that the transport could not carry out.
//
// A Windows error from the registry, the port device or its I/O control says nothing about a
// device: it is not an absent device, a failed disk or an empty page. The read that met it
// notes it here (after its retries); the operation then answers the error instead of what it
// would have built from the missing answer. Only the first failure of an operation is kept.
// Process-wide and unlocked, like the other tables (the library is entered by one caller at
// a time); an operation clears it when it begins.
#pragma once

#include <cstdint>
#include <string>

struct TransportFailure {
    int controller = -1;  // the controller number, or -1 for the registry
    unsigned port = 0;    // the controller's SCSI port
    std::string request;  // "IOC page 3", "INQUIRY", "registry open", ...
    std::string object;   // "controller 0", "device 0:0:4", a registry key path, ...
    uint32_t error = 0;   // the Windows error
};

// Keeps the failure unless one is kept already, and traces it under 0x0400, naming the
// controller (with its SCSI port), the request and the object.
void noteTransportFailure(int controller, unsigned port, const char* request, const std::string& object,
                          uint32_t error);
// Whether the current operation met a transport failure, and the first one.
bool transportFailed();
const TransportFailure& firstTransportFailure();
// Whether a Windows error says that memory ran out beneath the library (in the system or the
// driver): an operation answers -3 for it, as when its own memory runs out, not -4.
bool outOfMemoryError(uint32_t error);
// Forgets the failure: at the start of an operation, and where a failure has a meaning of its
// own (the first request of a controller, which leaves the controller out).
void clearTransportFailure();
