/*
 * Spends the front of the fuzz input on registry keys and the rest on driver replies, so both
 * stages share one cursor and the order of reads is the input format. The constructor sets up the
 * keys, then installs a handler that passes miniport requests to answer(), which lays input bytes
 * over the lab's reply. The scope resets the library's tables before it installs the machine.
 */
#include "fuzz/FuzzedLab.h"

#include <string>

#include "fuzz/ReplyDriver.h"

namespace kelpra::fuzz {
namespace {

const std::string kScsiMap = "HARDWARE\\DEVICEMAP\\SCSI\\SCSI PORT ";

constexpr unsigned kPortCountModulo = 4;
constexpr unsigned kPortNumberModulo = 20;
constexpr unsigned kTargetCountModulo = 8;

constexpr uint8_t kDriverForm = 0x03;
constexpr uint8_t kDriverIR = 0;
constexpr uint8_t kDriverText = 1;
constexpr uint8_t kDriverExpandString = 2;
constexpr uint8_t kNoBus = 0x04;
constexpr uint8_t kUnopenable = 0x08;
constexpr uint8_t kTargetNameText = 0x80;
constexpr uint8_t kUnitCount = 0x03;
constexpr uint8_t kUnitNamesText = 0x04;

constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kErrorFileNotFound = 2;

// The lab's two IR controllers.
constexpr unsigned kLabPorts[] = {1, 2};

void readTargets(FuzzInput& input, kelpra::test::FixtureMachine& machine, const std::string& bus) {
    const unsigned targets = input.byte() % kTargetCountModulo;
    for (unsigned t = 0; t < targets; ++t) {
        // The name byte, its optional text and the units byte must be read in this order. A name
        // of 0x05 gives "Target Id 5", while 0x85 takes a text.
        const uint8_t name = input.byte();
        const std::string target =
            bus + "\\" + ((name & kTargetNameText) ? input.text(40) : "Target Id " + std::to_string(name & 0x7F));
        const uint8_t units = input.byte();
        machine.addKey(target);
        // With units 0x06 the low two bits give two keys, and bit 2 makes both names texts.
        for (unsigned u = 0; u < (units & kUnitCount); ++u)
            machine.addKey(target + "\\" +
                           ((units & kUnitNamesText) ? input.text(40) : "Logical Unit Id " + std::to_string(u)));
    }
}

}  // namespace

FuzzedLab::FuzzedLab(FuzzInput& in) : input(in) {
    lab->setRequestLogLimit(0);  // nothing reads it here
    const unsigned ports = input.byte() % kPortCountModulo;
    for (unsigned p = 0; p < ports; ++p) {
        const unsigned number = input.byte() % kPortNumberModulo;
        const uint8_t form = input.byte();
        const std::string key = kScsiMap + std::to_string(number);
        addKey(key);
        switch (form & kDriverForm) {
            case kDriverIR:
                setString(key, "Driver", "hbampi");
                break;
            case kDriverText:
                setString(key, "Driver", input.text(40));
                break;
            case kDriverExpandString:
                // The length 7 keeps the literal's terminating zero in the value's data.
                setValue(key, "Driver", kRegExpandSz, std::string("hbampi", 7));
                break;
            default:
                break;
        }
        if (form & kUnopenable)
            failPort(number, kErrorFileNotFound);
        if (!(form & kNoBus)) {
            addKey(key + "\\Scsi Bus 0");
            readTargets(input, *this, key + "\\Scsi Bus 0");
        }
    }
    // The lambda reads through the input reference, so the FuzzInput must outlive this machine.
    handler = [this](unsigned port, uint8_t* buffer, uint32_t size) { return answer(port, buffer, size); };
}

uint32_t FuzzedLab::answer(unsigned port, uint8_t* buffer, uint32_t size) {
    // Port 19 goes to lab port 2, port 4 to lab port 1.
    const unsigned labPort = kLabPorts[port % 2];
    if (input.empty())
        return lab->miniportControl(labPort, buffer, size);
    const uint8_t control = input.byte();
    uint32_t labResult = 0;
    if (!(control & (kAnswerFail | kAnswerWithoutLab)))
        labResult = lab->miniportControl(labPort, buffer, size);
    // This runs even when the lab was kept out, because it also consumes the rest of the record. A
    // failing record's code wins; otherwise the lab's own result stands, even though its buffer
    // may have been overwritten.
    const uint32_t result = applyAnswer(control, input, buffer, size);
    return result != 0 ? result : labResult;
}

FuzzedLabScope::FuzzedLabScope(FuzzInput& input) {
    resetLibraryTables();
    os::installMachine(std::make_shared<FuzzedLab>(input));
}

FuzzedLabScope::~FuzzedLabScope() { os::installMachine(nullptr); }

}  // namespace kelpra::fuzz
