// Fuzz target: the emulated machine (the built-in lab) handed arbitrary requests. Each
// miniport buffer is allocated at exactly the size the request gives (0 to 1024 bytes), so
// AddressSanitizer sees any read or write past it. Requests come raw, or behind a valid
// header so that they reach the driver's own functions and the firmware's MPI functions;
// registry queries come with arbitrary paths. Whatever it is handed, the machine must not
// crash and must stay within the buffer.
//
// Input: a sequence of operations, each an operation byte and its operands:
//   0  registry: a key path (a known prefix chosen by a byte, then a text) and a value name
//   1  raw request: port, size (16-bit, up to 1024), the buffer's bytes
//   2  MPI pass-through: port, size, flags, request length, data length, the frame's bytes
//   3  driver function: port, size, function, SRB length, the data's bytes
//   4  the lab's clock advances (resyncs progress)
//   5  a port device is opened

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "emulator/Emulator.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/Sink.h"
#include "lib/ByteOrder.h"

using kelpra::fuzz::FuzzInput;
using kelpra::fuzz::keep;

namespace {

// The driver request header, as the library sends it.
constexpr uint32_t kHeaderLength = 0;
constexpr uint32_t kSignature = 4;
constexpr uint32_t kTimeout = 12;
constexpr uint32_t kControlCode = 16;
constexpr uint32_t kLength = 24;
constexpr uint32_t kHeaderSize = 28;
constexpr uint32_t kPassFlags = 28;
constexpr uint32_t kPassRequestLength = 30;
constexpr uint32_t kPassDataLength = 32;
constexpr uint32_t kDriverFunction = 28;
constexpr uint32_t kFrame = 36;
constexpr uint32_t kControlCodePassThrough = 0x806D7069;
constexpr uint32_t kControlCodeDriver = 0x8043494D;
constexpr uint32_t kMaxSize = 1024;

constexpr const char* kKeyPrefixes[] = {
    "",
    "HARDWARE\\DEVICEMAP\\SCSI\\",
    "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 1\\",
    "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 2\\Scsi Bus 0\\",
    "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT 1\\Scsi Bus 0\\Target Id ",
};

unsigned portOf(FuzzInput& in) { return in.byte() % 4; }

uint32_t sizeOf(FuzzInput& in, uint32_t least) {
    const uint32_t size = in.u16() % (kMaxSize + 1);
    return std::max(size, least);
}

void registry(kelpra::os::Machine& machine, FuzzInput& in) {
    const std::string prefix = kKeyPrefixes[in.byte() % std::size(kKeyPrefixes)];
    const std::string path = prefix + in.text();
    const std::string name = in.text(64);
    keep(machine.openKey(path));
    if (const auto value = machine.queryValue(path, name)) {
        keep(value->type);
        keep(value->data);
    }
    for (const std::string& subkey : machine.subkeys(path)) keep(subkey);
}

// Sends `size` bytes: `header` bytes as built, the rest from the input.
void send(kelpra::os::Machine& machine, FuzzInput& in, unsigned port, const uint8_t* header, uint32_t headerSize,
          uint32_t size) {
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]());
    if (header != nullptr)
        std::memcpy(buffer.get(), header, std::min(headerSize, size));
    if (size > headerSize) {
        const auto bytes = in.take(in.u16() % (size - headerSize + 1));
        std::memcpy(buffer.get() + headerSize, bytes.data(), bytes.size());
    }
    keep(machine.miniportControl(port, buffer.get(), size));
    for (uint32_t i = 0; i < size; ++i) keep(buffer[i]);
}

void rawRequest(kelpra::os::Machine& machine, FuzzInput& in) {
    const unsigned port = portOf(in);
    send(machine, in, port, nullptr, 0, sizeOf(in, 0));
}

void writeHeader(uint8_t* header, uint32_t controlCode, uint32_t length) {
    le::put32(kHeaderSize, header + kHeaderLength);
    std::memcpy(header + kSignature, "4.00    ", 8);
    le::put32(10, header + kTimeout);
    le::put32(controlCode, header + kControlCode);
    le::put32(length, header + kLength);
}

void passThrough(kelpra::os::Machine& machine, FuzzInput& in) {
    const unsigned port = portOf(in);
    const uint32_t size = sizeOf(in, 0);
    uint8_t header[kFrame] = {};
    writeHeader(header, kControlCodePassThrough, size >= kHeaderSize ? size - kHeaderSize : 0);
    le::put16(in.u16(), header + kPassFlags);
    le::put16(in.byte() % 32, header + kPassRequestLength);
    le::put32(in.u16(), header + kPassDataLength);
    send(machine, in, port, header, kFrame, size);
}

void driverFunction(kelpra::os::Machine& machine, FuzzInput& in) {
    const unsigned port = portOf(in);
    const uint32_t size = sizeOf(in, 0);
    uint8_t header[kFrame] = {};
    constexpr uint32_t kFunctions[] = {1, 10, 11, 12};
    const uint8_t function = in.byte();
    le::put32(function < 0xF0 ? kFunctions[function % 4] : function, header + kDriverFunction);
    writeHeader(header, kControlCodeDriver, in.u16());
    send(machine, in, port, header, kFrame, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::shared_ptr<kelpra::os::Machine> machine = kelpra::emu::defaultLab();
    if (auto* lab = dynamic_cast<kelpra::emu::EmulatedMachine*>(machine.get())) {
        lab->useManualClock(0);
        lab->setRequestLogLimit(4);
    }
    for (unsigned n = 0; n < 64 && !in.empty(); ++n) {
        switch (in.byte() % 6) {
            case 0:
                registry(*machine, in);
                break;
            case 1:
                rawRequest(*machine, in);
                break;
            case 2:
                passThrough(*machine, in);
                break;
            case 3:
                driverFunction(*machine, in);
                break;
            case 4:
                if (auto* lab = dynamic_cast<kelpra::emu::EmulatedMachine*>(machine.get()))
                    lab->advanceClock(static_cast<int64_t>(in.u32()) * 1000);
                break;
            default:
                keep(machine->openPort(in.byte()));
                break;
        }
    }
    return 0;
}
