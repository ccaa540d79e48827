// Miniport requests told apart by kind and by the device they address, read from the request
// buffer as the driver reads it (offsets written from the request formats).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelpra::test {

namespace requestbytes {
constexpr uint32_t kControlCode = 16;
constexpr uint32_t kDriverFunction = 28;
constexpr uint32_t kFrame = 36;
constexpr uint32_t kMpiPassThrough = 0x806D7069;
// Request frame bytes.
constexpr uint32_t kFunction = 3;
constexpr uint32_t kConfigAction = 0;
constexpr uint32_t kConfigPageNumber = 22;
constexpr uint32_t kConfigPageType = 23;
constexpr uint32_t kConfigPageAddress = 24;
constexpr uint32_t kScsiTarget = 0;  // the physical disk number for the RAID pass-through
constexpr uint32_t kScsiBus = 1;
constexpr uint32_t kScsiCdb = 24;
constexpr uint32_t kActionByte = 0;
}  // namespace requestbytes

inline uint32_t requestLe32(const uint8_t* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// "driver 1", "mpi 03", "config 01/3 action 01", "scsi 00 op 12", "scsi 16 op 12", "mpi 18 action 01".
inline std::string requestKind(const uint8_t* sent, uint32_t size) {
    using namespace requestbytes;
    char text[64];
    if (size < kFrame + kScsiCdb + 1)
        return "short";
    if (requestLe32(sent + kControlCode) != kMpiPassThrough) {
        std::snprintf(text, sizeof text, "driver %u", requestLe32(sent + kDriverFunction));
        return text;
    }
    const uint8_t* frame = sent + kFrame;
    switch (frame[kFunction]) {
        case 0x04:
            std::snprintf(text, sizeof text, "config %02x/%u action %02x", frame[kConfigPageType],
                          frame[kConfigPageNumber], frame[kConfigAction]);
            break;
        case 0x00:
        case 0x16:
            std::snprintf(text, sizeof text, "scsi %02x op %02x", frame[kFunction], frame[kScsiCdb]);
            break;
        case 0x15:
        case 0x18:
            std::snprintf(text, sizeof text, "mpi %02x action %02x", frame[kFunction], frame[kActionByte]);
            break;
        default:
            std::snprintf(text, sizeof text, "mpi %02x", frame[kFunction]);
    }
    return text;
}

inline std::string requestKind(const std::vector<uint8_t>& sent) {
    return requestKind(sent.data(), static_cast<uint32_t>(sent.size()));
}

// The device a request addresses: a SCSI request's bus and target (or physical disk number),
// a configuration page's address; empty for a request to the controller as a whole.
inline std::string requestDevice(const uint8_t* sent, uint32_t size) {
    using namespace requestbytes;
    if (size < kFrame + kScsiCdb + 1 || requestLe32(sent + kControlCode) != kMpiPassThrough)
        return "";
    const uint8_t* frame = sent + kFrame;
    char text[32];
    switch (frame[kFunction]) {
        case 0x04:
            std::snprintf(text, sizeof text, "page address %08x", requestLe32(frame + kConfigPageAddress));
            return text;
        case 0x00:
            std::snprintf(text, sizeof text, "target %u:%u", frame[kScsiBus], frame[kScsiTarget]);
            return text;
        case 0x16:
            std::snprintf(text, sizeof text, "disk %u", frame[kScsiTarget]);
            return text;
        default:
            return "";
    }
}

}  // namespace kelpra::test
