/*
 * Lays the SRB_IO_CONTROL header and the function code into a caller's buffer, leaving the data
 * area zeroed for the caller to fill afterwards.
 */
#include "mpi/DriverRequest.h"

#include <cstring>

#include "lib/ByteOrder.h"
#include "mpi/DriverInfoWire.h"
#include "mpi/MpiWire.h"

namespace driverinfo {

void buildDriverRequest(uint8_t* buffer, uint32_t size, uint32_t length, uint32_t function) {
    // Must come first, as it wipes earlier contents; `size` covers at least 32 bytes.
    std::memset(buffer, 0, size);
    le::put32(mpi::kSrbHeaderSize, buffer + mpi::kSrbHeaderLength);
    std::memcpy(buffer + mpi::kSrbSignature, mpi::kSrbSignatureText, mpi::kSrbSignatureSize);
    le::put32(mpi::kSrbTimeoutSeconds, buffer + mpi::kSrbTimeout);
    le::put32(kControlCode, buffer + mpi::kSrbControlCode);
    le::put32(length, buffer + mpi::kSrbLength);
    le::put32(function, buffer + kFunction);
}

}  // namespace driverinfo
