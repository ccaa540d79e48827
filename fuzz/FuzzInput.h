// FuzzInput: a cursor over one fuzz input, handing out bytes, little-endian numbers and
// short texts until the input runs out. Past the end every read answers zeros (or nothing),
// so a target never has to check before it reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelpra::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes(data), count(size) {}

    bool empty() const { return used >= count; }
    size_t remaining() const { return count - used; }

    uint8_t byte() { return empty() ? 0 : bytes[used++]; }

    uint16_t u16() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }

    uint32_t u32() {
        const uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }

    // The next n bytes, fewer when the input ends first.
    std::span<const uint8_t> take(size_t n) {
        n = std::min(n, remaining());
        std::span<const uint8_t> part(bytes + used, n);
        used += n;
        return part;
    }

    // A length byte (cut to maxLength), then that many bytes as a text; the bytes may hold
    // anything but a zero, which would only shorten the text its reader sees.
    std::string text(size_t maxLength = 255) {
        const size_t length = std::min<size_t>(byte(), maxLength);
        std::string out;
        for (uint8_t c : take(length)) out.push_back(c == 0 ? ' ' : static_cast<char>(c));
        return out;
    }

private:
    const uint8_t* bytes;
    size_t count;
    size_t used = 0;
};

}  // namespace kelpra::fuzz
