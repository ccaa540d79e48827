// Event: reads a controller's event queue from the driver and renders it as the one-line
// event log text. The constructor asks how many events are queued and enables the event
// types the log shows; report() reads the queue, renders it and tells whether events may
// have been lost since the adapter's previous read.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Ret.h"
#include "mpi/Win32EventInfo.h"

// The 16-byte event record the driver queues, and the event codes the log renders.
namespace eventlog {

inline constexpr uint32_t kRecordSize = 16;
inline constexpr uint32_t kRecordCode = 0;     // 32-bit
inline constexpr uint32_t kRecordContext = 4;  // 32-bit, the controller's running number
inline constexpr uint32_t kRecordData = 8;     // 8 bytes, by event code

inline constexpr uint32_t kLogData = 0x01;
inline constexpr uint32_t kStateChange = 0x02;
inline constexpr uint32_t kIOCBusReset = 0x04;
inline constexpr uint32_t kExtBusReset = 0x05;
inline constexpr uint32_t kRescan = 0x06;
inline constexpr uint32_t kIntegratedRaid = 0x0B;
inline constexpr uint32_t kScsiDeviceStatusChange = 0x0C;

// One bit per rendered code; the enable keeps whatever the driver had set besides.
inline constexpr uint32_t kRenderedMask = 0x1876;

// Reason code of a device status change that reports a SMART trip.
inline constexpr uint8_t kReasonSmart = 5;

// The records the command buffer holds after the request header.
inline constexpr uint32_t kMaxRecords = Win32EventInfo::kEventDataCapacity / kRecordSize;

// Appends the record's element when its code is one the log renders; answers whether it did.
bool appendElement(std::string& text, const uint8_t* record);

// "<EventLog QueueOverrun=" true"> " or the same with " false".
std::string head(bool queueOverrun);

// The highest context the adapter's previous read saw (0 outside adapters 0 to 31).
uint32_t getLastContext(int adapterID);
// Forgets every adapter's last context (for tests).
void resetLastContexts();

}  // namespace eventlog

class Event : public Win32EventInfo {
public:
    // Sends the queue query and the enable request.
    explicit Event(int adapterID);
    ~Event() override;

    // Reads the queued events and renders the log: the head, what `text` held, the
    // elements, "</EventLog>". Answers the queue read's result, or the query's when only the
    // query failed; a failed I/O control answers -4 with the operating system's error code.
    // After a failed query or read the log holds no element and reports an overrun, and the
    // adapter's last context stays as the previous read left it.
    Ret report(std::string& text);

    uint32_t getQueueEntries() const { return queueEntries; }
    bool isQueueOverrun() const { return queueOverrun; }

private:
    bool queueOverrun = false;
    uint32_t queueEntries = 0;
    Ret queryResult;
};
