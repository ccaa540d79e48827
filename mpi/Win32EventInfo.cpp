/*
 * Prepares the driver's event-queue requests and gives access to their data area.
 * buildEventHeader() comes first because it clears the buffer; the caller then fills in the data
 * and calls the inherited execute(), after which the same accessors show the answer.
 */
#include "mpi/Win32EventInfo.h"

#include "lib/Trace.h"
#include "mpi/DriverInfoWire.h"
#include "mpi/DriverRequest.h"

namespace {

uint32_t functionCode(int function) {
    switch (function) {
        case Win32EventInfo::kQuery:
            return driverinfo::kFunctionEventQuery;
        case Win32EventInfo::kEnable:
            return driverinfo::kFunctionEventEnable;
        case Win32EventInfo::kRead:
            return driverinfo::kFunctionEventRead;
        default:
            // An unknown function is not refused here; the request is still built, with code 0.
            return 0;
    }
}

}  // namespace

Win32EventInfo::Win32EventInfo(int adapter) : Win32Command(adapter) {
    trace(TraceBit::kConstruct, "Constructing Win32EventInfo command\n");
}

Win32EventInfo::~Win32EventInfo() { trace(TraceBit::kDestruct, "Destructing Win32EventInfo command\n"); }

void Win32EventInfo::buildEventHeader(int function, uint32_t dataLength) {
    eventDataLength = dataLength;
    // Length covers more than the data: 8 data bytes give 24, while getEventDataLength() still
    // answers 8.
    driverinfo::buildDriverRequest(buffer.get(), bufferSize, dataLength + driverinfo::kEventLengthExtra,
                                   functionCode(function));
}

uint8_t* Win32EventInfo::getEventBytes() { return buffer.get() + driverinfo::kData; }

// The buffer is allocated by new[] and byte 36 is word aligned.
uint32_t* Win32EventInfo::getEventData() { return reinterpret_cast<uint32_t*>(getEventBytes()); }

uint16_t* Win32EventInfo::getEventWords() { return reinterpret_cast<uint16_t*>(getEventBytes()); }
