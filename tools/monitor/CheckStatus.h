// The Monitoring Plugins side of `kelpra check`: the four states and their exit statuses,
// and the one line a check prints, "KELPRA STATE - findings | performance data".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpra::tool {

// The values are the exit statuses the monitoring systems read.
enum class CheckState : int { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
const char* checkStateName(CheckState state);

// The state of a name as an option gives it, in any case ("ok", "WARNING", "Critical", ...).
std::optional<CheckState> checkStateByName(std::string_view name);

// The worse of two states, ranked CRITICAL, WARNING, UNKNOWN, OK: a definite problem outranks
// a part that could not be seen.
CheckState worseState(CheckState a, CheckState b);

struct CheckFinding {
    CheckState state;
    std::string text;  // such as "volume 0/1 degraded"
};

// One performance data item: 'label'=value[unit];warn;crit;min;max.
struct PerfDatum {
    std::string label;
    int64_t value = 0;
    std::string unit;  // "", "%"
    std::optional<int64_t> min;
    std::optional<int64_t> max;
};

struct CheckReport {
    std::vector<CheckFinding> findings;  // every condition that is not OK
    std::string summary;                 // said when nothing is wrong
    std::vector<PerfDatum> perf;
};

// The worst state of the findings; OK without findings.
CheckState overallState(const CheckReport& report);

// The status line without its line end: the findings, worst first, joined by "; ".
std::string statusLine(const CheckReport& report);

// One item as the plugins' performance data writes it; a label with anything but letters,
// digits, '_', '/', '.', ':' and '-' is quoted, a quote in it doubled.
std::string formatPerfDatum(const PerfDatum& datum);

}  // namespace kelpra::tool
