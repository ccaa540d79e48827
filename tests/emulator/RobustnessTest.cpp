// Whatever bytes the machine is handed, it stays inside the buffer and keeps answering.
#include <gtest/gtest.h>

#include <random>

#include "tests/emulator/Requests.h"

namespace kelpra::emu::test {
namespace {

// Valid requests of every family, to be cut short and scrambled.
std::vector<Request> seeds() {
    std::vector<Request> out;
    out.push_back(Request::passThrough(mpi::kFunctionIocFacts, 3));
    out.push_back(Request::config(mpi::config::kActionReadCurrent, mpi::config::kTypeIoc, 2, 0, 7));
    out.push_back(Request::config(mpi::config::kActionWriteCurrent, mpi::config::kTypeIoc, 4, 0, 6));
    out.push_back(Request::raidAction(mpi::raid::kIndicatorStruct));
    Request create = Request::passThrough(mpi::kFunctionRaidAction, 5, true, 48);
    create.frame()[mpi::raid::kAction] = mpi::raid::kCreateVolume;
    create.dataOut()[mpi::volume0::kNumPhysDisks] = 200;
    out.push_back(create);
    out.push_back(Request::scsiIo(3, {scsi::kInquiry, 0, 0, 0, 0xA4, 0}, 164));
    out.push_back(Request::scsiIo(3, {scsi::kModeSelect6, 0x11, 0, 0, 0xFF, 0}, 255, true));
    out.push_back(Request::scsiIo(3, {scsi::kRead10, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 512));
    out.push_back(Request::driverFunction(drv::kFunctionEventRead, 16 * 60));
    out.push_back(Request::driverFunction(drv::kFunctionAdapterInfo, 68));
    return out;
}

TEST(Robustness, TruncatedAndScrambledRequestsStayInsideTheBuffer) {
    auto machine = lab();
    machine->setRequestLogLimit(0);
    std::mt19937 random(1234);
    for (int i = 0; i < 60; ++i) machine->raiseEvent(kPortA, mpi::event::kRescan, {});
    for (Request seed : seeds()) {
        for (uint32_t size : {0u, 1u, 27u, 35u, 36u, 40u, 63u, 91u, 92u, 100u, 200u, 600u, 1024u}) {
            // Exactly `size` bytes, so that AddressSanitizer sees any access past them.
            std::vector<uint8_t> buffer(seed.bytes.begin(), seed.bytes.begin() + size);
            machine->miniportControl(kPortA, buffer.data(), size);
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> buffer = seed.bytes;
            const int flips = 1 + static_cast<int>(random() % 8);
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
    machine->miniportControl(kPortA, nullptr, 1024);
    // The machine still answers sensibly afterwards.
    Request facts = Request::passThrough(mpi::kFunctionIocFacts, 3);
    ASSERT_EQ(send(*machine, kPortB, facts), 0u);
    EXPECT_EQ(facts.iocStatus(), 0);
}

}  // namespace
}  // namespace kelpra::emu::test
