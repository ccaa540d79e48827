// Small answers of a controller for FixtureMachine handlers: reply status, and a
// configuration page served through the header-then-read protocol.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/FixtureMachine.h"

namespace kelpra::test {

// Buffer offsets of the miniport request, written here from the driver's side of the wire.
namespace wire {
inline constexpr uint32_t kControlCode = 16;
inline constexpr uint32_t kFlags = 28;
inline constexpr uint32_t kRequestWords = 30;
inline constexpr uint32_t kPassLength = 32;
inline constexpr uint32_t kFrame = 36;
inline constexpr uint32_t kReply = 28;
inline constexpr uint32_t kReplySize = 64;
inline constexpr uint32_t kDataIn = 92;
inline constexpr uint32_t kMpiControlCode = 0x806D7069;
}  // namespace wire

inline void put16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t get32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t get16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes a reply header with the given IOCStatus and IOCLogInfo over the request.
inline void answerStatus(uint8_t* buffer, uint16_t status, uint32_t logInfo = 0) {
    std::memset(buffer + wire::kReply, 0, 64);
    put16At(buffer + wire::kReply + 14, status);
    put32At(buffer + wire::kReply + 16, logInfo);
}

// A controller holding one configuration page: the header request answers the page's
// header (its PageLength is page.size() / 4 unless given), the reads answer the page, the
// writes are kept in `written` (PageLength words of the data) and become the page.
// The reply overlays the request, so the request is read before the reply is written.
struct PageServer {
    std::vector<uint8_t> page;
    uint8_t version = 1;
    int pageLengthWords = -1;  // as the header reply states it; -1: page.size() / 4
    std::vector<std::vector<uint8_t>> written;

    uint32_t operator()(unsigned, uint8_t* buffer, uint32_t size) {
        const uint8_t* frame = buffer + wire::kFrame;
        const uint8_t action = frame[0];
        const uint8_t number = frame[22];
        const uint8_t type = frame[23];
        const uint32_t context = get32At(frame + 8);
        const uint8_t frameLength = frame[21];
        const auto words = static_cast<uint8_t>(pageLengthWords >= 0 ? pageLengthWords : page.size() / 4);
        if (action == 0x02 || action == 0x04) {
            const uint32_t length = get32At(buffer + 32);
            written.emplace_back(buffer + 64, buffer + 64 + std::min<uint32_t>(length, size - 64));
            if (frameLength * 4u <= written.back().size())
                written.back().resize(frameLength * 4u);
            page.assign(written.back().begin(), written.back().end());
        }
        answerStatus(buffer, 0);
        uint8_t* reply = buffer + wire::kReply;
        reply[3] = 0x04;
        put32At(reply + 8, context);
        reply[20] = version;
        reply[21] = words;
        reply[22] = number;
        reply[23] = type;
        if (action == 0x01 || action == 0x06)
            std::memcpy(buffer + wire::kDataIn, page.data(), std::min<size_t>(page.size(), size - wire::kDataIn));
        return 0;
    }
};

}  // namespace kelpra::test
