#include "lib/TransportFailure.h"

#include "lib/Trace.h"
#include "os/Win32.h"

#include <utility>

namespace {

TransportFailure first;
bool failed = false;

}  // namespace

void noteTransportFailure(int controller, unsigned port, const char* request, const std::string& object,
                          uint32_t error) {
    if (controller < 0)
        trace(TraceBit::kResult, "Registry: %s of %s failed with Windows error %u\n", request, object.c_str(),
              static_cast<unsigned>(error));
    else
        trace(TraceBit::kResult, "Controller %d (SCSI port %u): %s of %s failed with Windows error %u\n", controller,
              port, request, object.c_str(), static_cast<unsigned>(error));
    if (failed)
        return;
    first.controller = controller;
    first.port = port;
    first.request = request;
    first.object = object;
    first.error = error;
    failed = true;
}

bool transportFailed() { return failed; }

// Refers to the shared record itself, so a later clear changes what the caller sees.
const TransportFailure& firstTransportFailure() { return first; }

void clearTransportFailure() {
    failed = false;
    // Swapped out rather than assigned, so that the texts give their memory back too.
    TransportFailure none;
    std::swap(first, none);
}

bool outOfMemoryError(uint32_t error) { return error == ERROR_NOT_ENOUGH_MEMORY; }
