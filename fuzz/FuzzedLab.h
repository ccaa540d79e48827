// FuzzedLab: a machine whose registry and driver answers come from the fuzz input, with the
// built-in lab's controllers behind it, so that whole library operations meet the registry a
// careless installer or another driver could leave and the replies a broken driver or
// firmware could give, while a short input still reaches deep into the configuration.
//
// The registry is read from the input first (the format below); each SCSI port device it
// names is served by one of the lab's two IR controllers (even ports by the lab's port 1, odd
// ones by its port 2). Then each miniport request takes one answer record of ReplyDriver's
// format (ReplyDriver.h), with one more control bit:
//
//   bit 5  the lab stays silent: the record alone answers, as with ReplyDriver
//
// Without it the lab answers the request first and the record's bytes then overwrite its
// answer; a record that fails the request (bit 0) keeps it from the lab. Once the input has
// run out the lab answers every request unchanged.
//
// Registry:
//   ports    1 byte   count, modulo 4
//   per port:
//     number 1 byte   modulo 20, so that ports above 15 are met
//     form   1 byte   bits 0-1 the "Driver" value: 0 REG_SZ "hbampi", 1 REG_SZ with a text
//                     from the input, 2 REG_EXPAND_SZ "hbampi", 3 none
//                     bit 2 no "Scsi Bus 0" key; bit 3 the port device does not open
//     [text]          the driver text, for form 1 (FuzzInput::text)
//     targets 1 byte  count, modulo 8 (read only with a bus key)
//     per target:
//       name  1 byte  bit 7 clear: "Target Id N" with N the low seven bits;
//                     set: the name is a text from the input
//       units 1 byte  bits 0-1 the count of logical-unit keys; bit 2 their names are texts
//                     from the input, else "Logical Unit Id 0", "... 1", ...
//       [texts]
#pragma once

#include <memory>

#include "emulator/Emulator.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/FixtureMachine.h"

namespace kelpra::fuzz {

inline constexpr uint8_t kAnswerWithoutLab = 0x20;

class FuzzedLab : public kelpra::test::FixtureMachine {
public:
    // Reads the registry from `input`; the answer records follow it there.
    explicit FuzzedLab(FuzzInput& input);

private:
    uint32_t answer(unsigned port, uint8_t* buffer, uint32_t size);

    FuzzInput& input;
    std::shared_ptr<kelpra::emu::EmulatedMachine> lab = kelpra::emu::EmulatedMachine::lab();
};

// Installs a FuzzedLab over `input` for the scope's life, with every process-wide table of
// the library at its state at load, and the empty machine afterwards.
class FuzzedLabScope {
public:
    explicit FuzzedLabScope(FuzzInput& input);
    ~FuzzedLabScope();
    FuzzedLabScope(const FuzzedLabScope&) = delete;
    FuzzedLabScope& operator=(const FuzzedLabScope&) = delete;
};

}  // namespace kelpra::fuzz
