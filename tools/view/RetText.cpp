#include "tools/view/RetText.h"

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kelpra::tool {
namespace {

// The checks of a logical-drive creation, by the code it leaves in iAPIReturnCode.
const char* creationCheck(int32_t code) {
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
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(value));
    return text;
}

// The SCSI outcome of a command sent to a device, when there was one worth naming.
std::string scsiDetail(const Ret& ret) {
    if (ret.getSCSIStatus() == 0 && ret.getSenseKey() == 0)
        return "";
    return ", SCSI status " + hex(static_cast<uint32_t>(ret.getSCSIStatus()), 2) + ", sense key " +
           hex(static_cast<uint32_t>(ret.getSenseKey()), 1) + ", code " +
           hex(static_cast<uint32_t>(ret.getSenseCode()), 2);
}

}  // namespace

std::string describeFailure(const Ret& ret, bool creating) {
    const int32_t code = ret.GetReturnCode();
    const std::string suffix = " (return code " + std::to_string(code) + ")";
    switch (code) {
        case RetCode::kNotSupported:
            return "not supported for this object" + suffix;
        case RetCode::kBadRequest: {
            std::string text = "no such object, an object of the wrong kind, or a bad value";
            const int32_t check = ret.GetAPIReturnCode();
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
            return "the driver request failed with Windows error " + std::to_string(ret.GetIOCTLReturnCode()) + suffix;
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
