// Whatever bytes the machine is handed, it stays inside the buffer and keeps answering.
#include <gtest/gtest.h>

#include <random>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// Valid requests of every family, to be cut short and scrambled.
std::vector<Request> seeds() {
    std::vector<Request> out;
    out.push_back(Request::passThrough(0x03, 3));
    out.push_back(Request::config(0x01, 0x01, 2, 0, 7));
    out.push_back(Request::config(0x02, 0x01, 4, 0, 6));
    out.push_back(Request::raidAction(0x01));
    Request create = Request::passThrough(0x15, 5, true, 48);
    create.frame()[0] = 0x02;
    // The image has room for two members, 40 + 4 * 2 = 48 bytes, but claims 200, which would need
    // 840. Code that trusts the count would read far past the data.
    create.dataOut()[36] = 200;
    out.push_back(create);
    out.push_back(Request::scsiIo(3, {0x12, 0, 0, 0, 0xA4, 0}, 164));
    out.push_back(Request::scsiIo(3, {0x15, 0x11, 0, 0, 0xFF, 0}, 255, true));
    // The CDB asks for 0xFFFF blocks while there is room for 512 bytes, so a transfer sized by the
    // CDB alone would overrun the buffer.
    out.push_back(Request::scsiIo(3, {0x28, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 512));
    out.push_back(Request::driverFunction(12, 16 * 60));
    out.push_back(Request::driverFunction(1, 68));
    return out;
}

TEST(Robustness, TruncatedAndScrambledRequestsStayInsideTheBuffer) {
    auto machine = lab();
    machine->setRequestLogLimit(0);
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 60; ++i) machine->raiseEvent(kPortA, 0x06u, {});
    for (Request seed : seeds()) {
        // The sizes sit on the layout's borders: 27 is one short of the 28-byte header, 35 one
        // short of the frame, 91 and 92 lie around the start of returned data.
        for (uint32_t size : {0u, 1u, 27u, 35u, 36u, 40u, 63u, 91u, 92u, 100u, 200u, 600u, 1024u}) {
            // Exactly `size` bytes, so that AddressSanitizer sees any access past them.
            std::vector<uint8_t> buffer(seed.bytes.begin(), seed.bytes.begin() + size);
            machine->miniportControl(kPortA, buffer.data(), size);
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> buffer = seed.bytes;
            const int flips = 1 + static_cast<int>(random() % 8);
            // Odd flips land in the first 128 bytes, where header and request frame lie, so that
            // control fields are hit often; the others can fall anywhere in the 1024.
            for (int f = 0; f < flips; ++f)
                buffer[random() % (f % 2 ? 128 : buffer.size())] = static_cast<uint8_t>(random());
            const uint32_t size = random() % 2 ? 1024u : static_cast<uint32_t>(random() % 1025);
            std::vector<uint8_t> exact(buffer.begin(), buffer.begin() + size);
            machine->miniportControl(kPortA, exact.data(), size);
        }
    }
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> noise(random() % 1100);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        machine->miniportControl(kPortB, noise.data(), static_cast<uint32_t>(noise.size()));
    }
    // A null buffer with a nonzero size must be survived too.
    machine->miniportControl(kPortA, nullptr, 1024);
    // The machine still answers sensibly afterwards.
    Request facts = Request::passThrough(0x03, 3);
    ASSERT_EQ(send(*machine, kPortB, facts), 0u);
    EXPECT_EQ(facts.iocStatus(), 0);
}

}  // namespace
}  // namespace kelpra::emu::test
