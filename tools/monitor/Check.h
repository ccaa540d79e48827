// What `kelpra check` makes of a reading of the machine: each condition that needs an
// administrator, at the state its option gives it, and the counts as performance data.
#pragma once

#include <vector>

#include "lib/Addr.h"
#include "tools/monitor/CheckStatus.h"
#include "tools/view/ConfigView.h"

namespace kelpra::tool {

// The state each kind of condition raises; every one can be set by an option.
struct CheckThresholds {
    CheckState resync = CheckState::kWarning;       // a volume resynchronising (degraded meanwhile)
    CheckState member = CheckState::kCritical;      // a volume degraded by a failed or missing member
    CheckState smart = CheckState::kWarning;        // a disk predicts a failure (SMART trip)
    CheckState disk = CheckState::kWarning;         // a disk outside the volumes or a hot spare failed, a RAID disk left in no volume
    CheckState unreachable = CheckState::kUnknown;  // a controller the registry lists did not answer
};

// The findings and performance data of `view` (with its library facts added). A failed
// volume, and a controller whose RAID configuration is not valid, are always CRITICAL;
// a machine without any IR controller, and a controller that could not be read, are UNKNOWN. The objects `excluded` names are left
// out of the findings and the counts: a controller with everything on it, a volume (by its
// array or logical drive address), a disk.
CheckReport evaluateCheck(const ConfigView& view, const CheckThresholds& thresholds,
                          const std::vector<Addr>& excluded = {});

}  // namespace kelpra::tool
