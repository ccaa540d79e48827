// ReplyDriver: a machine whose miniport driver answers every request with bytes of the fuzz
// input, so that the library's commands meet every reply a broken driver or firmware could
// give. It has no registry keys; every port opens.
//
// Each request takes one answer record from the input:
//
//   control  1 byte   bit 0  the request fails in the driver (ERROR_IO_DEVICE); nothing written
//                     bit 1  bytes 28 onwards are filled with 0xFF first (counts at their largest)
//                     bit 2  bytes 28 onwards are cleared first (after bit 1)
//                     bit 3  the MPI reply's IOCStatus is set to success after the copy
//                     bit 4  ... to SCSI data underrun (both bits: data overrun)
//   offset   1 byte   the bytes go to buffer byte 28 + offset (the reply frame starts at 28,
//                     the data-in area at 92)
//   length   2 bytes  little-endian count of the bytes that follow
//   bytes             cut to what the input holds and to the end of the buffer
//
// Once the input has run out every request fails with ERROR_GEN_FAILURE. The driver never
// writes outside buffer[0 .. size).
#pragma once

#include "fuzz/FuzzInput.h"
#include "os/Machine.h"

namespace kelpra::fuzz {

// Buffer offsets the answer records refer to, as the driver lays them out.
inline constexpr uint32_t kAnswerBase = 28;            // start of the reply frame
inline constexpr uint32_t kAnswerIOCStatus = 28 + 14;  // 16-bit IOCStatus of the reply frame

inline constexpr uint8_t kAnswerFail = 0x01;
inline constexpr uint8_t kAnswerFillOnes = 0x02;
inline constexpr uint8_t kAnswerClear = 0x04;
inline constexpr uint8_t kAnswerSuccess = 0x08;
inline constexpr uint8_t kAnswerUnderrun = 0x10;

inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorIoDevice = 1117;

// Applies the rest of one answer record, whose control byte has been read, to a request
// buffer of `size` bytes; answers the request's result (0 or kErrorIoDevice).
uint32_t applyAnswer(uint8_t control, FuzzInput& input, uint8_t* buffer, uint32_t size);

class ReplyDriver : public os::Machine {
public:
    explicit ReplyDriver(FuzzInput& answers) : input(answers) {}

    bool openKey(const std::string&) override { return false; }
    std::optional<os::RegistryValue> queryValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> subkeys(const std::string&) override { return {}; }
    uint32_t openPort(unsigned) override { return 0; }
    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override;

    // Requests answered so far.
    unsigned requests() const { return answered; }

private:
    FuzzInput& input;
    unsigned answered = 0;
};

// Puts every process-wide table of the library (port table, device tables, the event log's
// last contexts) back to its state at load, so that one input does not steer the next.
void resetLibraryTables();

// Installs a ReplyDriver over `input` for the scope's life, with every process-wide table of
// the library at its state at load, and the empty machine afterwards.
class ReplyScope {
public:
    explicit ReplyScope(FuzzInput& input);
    ~ReplyScope();
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

    ReplyDriver& driver() { return *machine; }

private:
    std::shared_ptr<ReplyDriver> machine;
};

// One command of a reply-driven target: it sends its requests and reads every answer.
using Command = void (*)(FuzzInput&);

// Runs one input against a table of commands: the first byte turns the trace on (bit 7) and
// picks one command by its low six bits, or every command when they name none; the rest of
// the input answers the driver's requests.
int runCommands(const uint8_t* data, size_t size, const Command* commands, unsigned count);

}  // namespace kelpra::fuzz
