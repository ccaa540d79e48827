// The header of the driver's own requests, shared by the adapter information and the
// event queue.
#pragma once

#include <cstdint>

namespace driverinfo {

// Clears `size` bytes of the buffer and writes the SRB_IO_CONTROL header with the driver's
// control code and `length`, and the function code at byte 28.
void buildDriverRequest(uint8_t* buffer, uint32_t size, uint32_t length, uint32_t function);

}  // namespace driverinfo
