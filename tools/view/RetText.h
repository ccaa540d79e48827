// How the tool reports a library result: a one-line message for a failure, and the whole
// record as JSON for scripts.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "lib/Ret.h"

namespace kelpra::tool {

// What a failing result means, in one line without a line end, for example
// "the controller answered IOCStatus 0x0007 with log info 0x00000000 (return code -5)".
// `creating` adds the meaning of the creation check code of a refused logical-drive creation.
std::string describeFailure(const Ret& ret, bool creating = false);

// The fourteen fields under the names the Java side gives them.
nlohmann::ordered_json retToJson(const Ret& ret);

}  // namespace kelpra::tool
