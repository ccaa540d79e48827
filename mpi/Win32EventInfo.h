// Win32EventInfo: the driver's event-queue request (query, enable, read), the base of the
// event log command. It lays out the buffer itself and uses the plain I/O control.
#pragma once

#include <cstdint>

#include "mpi/Win32Command.h"

class Win32EventInfo : public Win32Command {
public:
    static constexpr int kQuery = 0;   // function code 10
    static constexpr int kEnable = 1;  // function code 11
    static constexpr int kRead = 2;    // function code 12

    explicit Win32EventInfo(int adapterID);
    ~Win32EventInfo() override;

    // Clears the buffer and writes the driver request header for `function` (kQuery, kEnable
    // or kRead; any other value gives function code 0) with Length dataLength + 16. The data
    // goes to getEventData() afterwards; execute() sends it.
    void buildEventHeader(int function, uint32_t dataLength);

    // The data at buffer byte 36, as bytes and as little-endian 16- and 32-bit words.
    // Room for (1024 - 36) bytes.
    uint8_t* getEventBytes();
    uint32_t* getEventData();
    uint16_t* getEventWords();

    // The data length of the last buildEventHeader.
    uint32_t getEventDataLength() const { return eventDataLength; }

    static constexpr uint32_t kEventDataCapacity = kBufferSize - 36;

protected:
    uint32_t eventDataLength = 0;
};
