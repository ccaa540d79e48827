/*
 * Turns a library result record into one line of text or into JSON. describeFailure picks the
 * sentence by return code; for code 0 it asks succeeded whether the other fields agree, and hands
 * a record that fails that test to refusal. describeReadFailure names the exact request when the
 * transport failure noted by the library matches the record, and otherwise falls back mostly on
 * describeFailure. The messages share parentheses: deviceAnswer leaves one open, and its callers
 * have to close it.
 */
#include "tools/view/RetText.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "lib/TransportFailure.h"
#include "ops/IRLib.h"
#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

// WAIT_TIMEOUT: the library's wait for the host-wide lock outlasted its limit.
constexpr int32_t kWaitTimeout = 258;

// The checks of a logical-drive creation, by the code it leaves in iAPIReturnCode.
const char* creationCheck(int32_t code) {
    // Null for a code outside 1 to 8, so the result has to be tested before it is joined to a
    // string.
    switch (code) {
        case 1:
            return "the size is 0";
        case 2:
            return "the RAID level is neither 1 nor 1E";
        case 3:
            return "wrong member count (RAID 1 takes 2 disks, RAID 1E 3 to 6)";
        case 4:
            return "the controller holds as many arrays as it can";
        case 5:
            return "a member is not on this controller";
        case 6:
            return "a member is not a free disk (in use, a hot spare, or not answering)";
        case 7:
            return "a member is too small for its share of the size";
        case 8:
            return "a member is not a hard drive";
        default:
            return nullptr;
    }
}

// The value in hexadecimal with "0x" and at least `digits` digits.
std::string hex(uint32_t value, int digits) {
    // The width is a minimum and cuts nothing: hex(7, 4) gives "0x0007", hex(0x12345, 4) gives
    // "0x12345".
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
    return text;
}

constexpr int32_t kIocStatusSuccess = 0x0000;
constexpr int32_t kIocStatusDataOverrun = 0x0044;
constexpr int32_t kIocStatusDataUnderrun = 0x0045;
constexpr int32_t kScsiStateSenseValid = 0x01;
constexpr int32_t kScsiStateNoStatus = 0x04;
constexpr int32_t kScsiStateTerminated = 0x08;
constexpr int32_t kScsiStateQueueTagRejected = 0x20;
constexpr int32_t kScsiStatusGood = 0x00;
constexpr int32_t kScsiStatusIntermediate = 0x10;
constexpr int32_t kScsiStatusCheckCondition = 0x02;

bool iocStatusOk(const Ret& ret) {
    const int32_t status = ret.getIOCStatus();
    return status == kIocStatusSuccess || status == kIocStatusDataOverrun || status == kIocStatusDataUnderrun;
}

// The state is compared whole, not bit by bit: 0x20 passes, but 0x21, the same bit with the sense
// valid bit, fails.
bool scsiOk(const Ret& ret) {
    const int32_t state = ret.getSCSIState();
    const int32_t status = ret.getSCSIStatus();
    return (state == 0 || state == kScsiStateQueueTagRejected) &&
           (status == kScsiStatusGood || status == kScsiStatusIntermediate);
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

// What the device answered, in words and then in numbers: "illegal request, invalid field in
// parameter list (SCSI status 0x02 check condition, sense key 0x5, ASC/ASCQ 0x26/0x00".
// The closing parenthesis is the caller's.
std::string deviceAnswer(const Ret& ret) {
    const int32_t status = ret.getSCSIStatus();
    // Puts the code in the high byte and the qualifier in the low one: 0x26 and 0x00 give 0x2600.
    // The masks keep a negative value from spreading its sign over the upper bits.
    const int64_t sense = (static_cast<int64_t>(ret.getSenseCode() & 0xFF) << 8) | (ret.getSenseCodeQualifier() & 0xFF);
    // Sense fields count only with a check condition and when one of them is nonzero; otherwise
    // the SCSI status supplies the words.
    const bool hasSense = status == kScsiStatusCheckCondition && (ret.getSenseKey() != 0 || sense != 0);
    std::string words;
    std::string numbers = "SCSI status " + hex(static_cast<uint32_t>(status), 2) + " " +
                          decodeCode(CodeSet::kScsiStatus, status);
    if (hasSense) {
        words = decodeCode(CodeSet::kSenseKey, ret.getSenseKey()) + ", " + decodeCode(CodeSet::kAdditionalSense, sense);
        numbers += ", sense key " + codeValueText(CodeSet::kSenseKey, ret.getSenseKey()) + ", ASC/ASCQ " +
                   codeValueText(CodeSet::kAdditionalSense, sense);
    } else {
        words = decodeCode(CodeSet::kScsiStatus, status);
    }
    // Sense data that came is named by its words; the other bits in words of their own.
    const int32_t state = ret.getSCSIState() & ~kScsiStateQueueTagRejected;
    if (const int32_t named = state & ~kScsiStateSenseValid; named != 0)
        words += ", " + joined(decodeBits(CodeSet::kScsiState, static_cast<uint32_t>(named)));
    // The test ignores the queue tag bit, but the number shown is the full field: 0x20 alone adds
    // nothing, while 0x21 is printed whole although it adds no words.
    if (state != 0)
        numbers += ", SCSI state " + codeValueText(CodeSet::kScsiState, ret.getSCSIState());
    return words + " (" + numbers;
}

// The SCSI outcome of a command sent to a device, when there was one worth naming.
std::string scsiDetail(const Ret& ret) {
    // A nonzero sense key is reported even when state and status pass. The parenthesis added below
    // closes the one deviceAnswer opened, so that the caller can append its own suffix.
    if (scsiOk(ret) && ret.getSenseKey() == 0)
        return "";
    return "; the device answered " + deviceAnswer(ret) + ")";
}

// A record with return code 0 that still says the operation failed.
std::string refusal(const Ret& ret) {
    // Holds only a closing parenthesis: the driver and IOCStatus messages open their own, and the
    // device message continues the one left open by deviceAnswer.
    const std::string suffix = "return code " + std::to_string(ret.GetReturnCode()) + ")";
    if (ret.GetIOCTLReturnCode() != 0)
        return "the driver request failed with " + windowsErrorText(static_cast<uint32_t>(ret.GetIOCTLReturnCode())) +
               " (" + suffix;
    if (!scsiOk(ret)) {
        // Either bit means the device gave no final answer: state 0x04 or 0x0c reads "did not
        // complete", while state 0x01 with a check condition reads "refused".
        const bool answered = (ret.getSCSIState() & (kScsiStateNoStatus | kScsiStateTerminated)) == 0;
        return std::string(answered ? "the device refused the command: " : "the device command did not complete: ") +
               deviceAnswer(ret) + "; " + suffix;
    }
    // refusal is called only after succeeded said no for return code 0, so with the driver and
    // SCSI fields ruled out the IOCStatus is what failed.
    return "the controller answered IOCStatus " + hex(static_cast<uint32_t>(ret.getIOCStatus()), 4) +
           " with log info " + hex(ret.getIOCLogInfo(), 8) + " (" + suffix;
}

}  // namespace

bool succeeded(const Ret& ret) {
    return ret.GetReturnCode() == RetCode::kSuccess && ret.GetIOCTLReturnCode() == 0 && iocStatusOk(ret) && scsiOk(ret);
}

std::string describeControllerFailure(const ControllerReadFailure& failed) {
    return "controller " + std::to_string(failed.controller) + " (SCSI port " + std::to_string(failed.port) +
           "): " + failed.request + " of " + failed.object + " failed with " + windowsErrorText(failed.error) +
           " (return code " + std::to_string(RetCode::kDriverFailed) + ")";
}

std::string describeReadFailure(const Ret& ret) {
    const int32_t error = ret.GetIOCTLReturnCode();
    if (ret.GetReturnCode() != RetCode::kDriverFailed || error == 0)
        return describeFailure(ret);
    const std::string suffix = " failed with " + windowsErrorText(static_cast<uint32_t>(error)) + " (return code " +
                               std::to_string(ret.GetReturnCode()) + ")";
    // The noted failure is used only when its error number equals the one in this record, so that
    // a failure with a different error is not given as the cause. This comes before the timeout
    // test: a noted request that ended with 258 is reported by its own name.
    if (transportFailed() && firstTransportFailure().error == static_cast<uint32_t>(error)) {
        const TransportFailure& failed = firstTransportFailure();
        // A negative controller number marks a registry request, which has no controller or port
        // to print.
        if (failed.controller < 0)
            return "the registry: " + failed.request + " of " + failed.object + suffix;
        return describeControllerFailure({failed.controller, failed.port, failed.request, failed.object, failed.error});
    }
    if (error == kWaitTimeout)
        return "another operation on this machine held the host-wide lock past its limit: the wait" + suffix;
    return describeFailure(ret);
}

std::string describeFailure(const Ret& ret, bool creating) {
    const int32_t code = ret.GetReturnCode();
    if (code == RetCode::kSuccess)
        return succeeded(ret) ? "succeeded (return code 0)" : refusal(ret);
    const std::string suffix = " (return code " + std::to_string(code) + ")";
    switch (code) {
        case RetCode::kNotSupported:
            return "not supported for this object" + suffix;
        case RetCode::kBadRequest: {
            std::string text = "no such object, an object of the wrong kind, or a bad value";
            const int32_t check = ret.GetAPIReturnCode();
            // The API return code is read as a creation check only when the caller was creating.
            // Check 3 then gives "logical drive refused, check 3: wrong member count" with the
            // limits, and check 9 gives the number alone.
            if (creating && check != 0) {
                const char* meaning = creationCheck(check);
                text = "logical drive refused, check " + std::to_string(check);
                if (meaning)
                    text += std::string(": ") + meaning;
            }
            return text + suffix;
        }
        case RetCode::kNoMemory:
            return "out of memory" + suffix;
        case RetCode::kDriverFailed:
            return "the driver request failed with " +
                   windowsErrorText(static_cast<uint32_t>(ret.GetIOCTLReturnCode())) + suffix;
        case RetCode::kIOCFailed:
            return "the controller answered IOCStatus " + hex(static_cast<uint32_t>(ret.getIOCStatus()), 4) +
                   " with log info " + hex(ret.getIOCLogInfo(), 8) + scsiDetail(ret) + suffix;
        case RetCode::kNothingDone:
            return "nothing was done" + suffix;
        default:
            return "failed" + suffix;
    }
}

nlohmann::ordered_json retToJson(const Ret& ret) {
    // Each inner list is a name and a value, so the whole becomes a JSON object. ordered_json
    // keeps the order written here, so moving a line changes the output.
    return {
        {"iReturnCode", ret.GetReturnCode()},
        {"iAPIReturnCode", ret.GetAPIReturnCode()},
        {"iIOCTLReturnCode", ret.GetIOCTLReturnCode()},
        {"iRetryNumber", ret.GetRetryNumber()},
        {"iunSignedReturnValue", ret.GetUnsignedReturnValue()},
        {"iSignedReturnValue", ret.GetSignedReturnValue()},
        {"iIOCStatus", ret.getIOCStatus()},
        {"lIOCLogInfo", ret.getIOCLogInfo()},
        {"iSCSIState", ret.getSCSIState()},
        {"iSCSIStatus", ret.getSCSIStatus()},
        {"iSenseDataErrorCode", ret.getSenseDataError()},
        {"iSenseKey", ret.getSenseKey()},
        {"iSenseCode", ret.getSenseCode()},
        {"iSenseCodeQualifier", ret.getSenseCodeQualifier()},
    };
}

}  // namespace kelpra::tool
