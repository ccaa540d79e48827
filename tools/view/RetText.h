// How the tool reports a library result: a one-line message for a failure, and the whole
// record as JSON for scripts.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "lib/Ret.h"

struct ControllerReadFailure;

namespace kelpra::tool {

// Whether the whole record says the operation was carried out, as the library judges a
// device command: return code 0, no driver error, an IOCStatus of success (0, or the data
// overrun or underrun 0x44 and 0x45), a SCSI state of 0 or queue tag rejected (0x20) alone,
// and a SCSI status of good (0) or 0x10. The library leaves the return code 0 when a device
// refused a command; the other fields say so.
bool succeeded(const Ret& ret);

// What a failing result means, in one line without a line end, for example
// "the controller answered IOCStatus 0x0007 with log info 0x00000000 (return code -5)".
// `creating` adds the meaning of the creation check code of a refused logical-drive creation.
// A record with return code 0 that is not a success names what refused the command: "the
// device refused the command: illegal request, invalid field in parameter list (SCSI status
// 0x02 check condition, sense key 0x5, ASC/ASCQ 0x26/0x00; return code 0)".
std::string describeFailure(const Ret& ret, bool creating = false);

// What a failed read of the machine means, in one line: for a request the transport could not
// carry out (return code -4), which one it was, as the library noted it, for example
// "controller 0 (SCSI port 1): INQUIRY of device 0:0:4 failed with Windows error 1117
// (return code -4)"; any other failure as describeFailure says it.
std::string describeReadFailure(const Ret& ret);
// A controller that a read of each controller left out, in the same words.
std::string describeControllerFailure(const ControllerReadFailure& failed);

// The fourteen fields under the names the Java side gives them.
nlohmann::ordered_json retToJson(const Ret& ret);

}  // namespace kelpra::tool
