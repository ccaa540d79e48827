/*
 * Reduces a report to one state and prints it as one line of text. statusLine takes the state from
 * overallState, orders the findings by the same rank that worseState uses, and appends each
 * performance item through formatPerfDatum. The name table serves both directions, from state to
 * printed word and from option text to state.
 */
#include "tools/monitor/CheckStatus.h"

#include <algorithm>

namespace kelpra::tool {
namespace {

struct StateName {
    CheckState state;
    const char* upper;
    const char* lower;
};

constexpr StateName kStateNames[] = {
    {CheckState::kOk, "OK", "ok"},
    {CheckState::kWarning, "WARNING", "warning"},
    {CheckState::kCritical, "CRITICAL", "critical"},
    {CheckState::kUnknown, "UNKNOWN", "unknown"},
};

// Severity needs its own order because the enum values are exit statuses: kUnknown is 3, yet it
// ranks below kWarning, which is 2.
int rank(CheckState state) {
    switch (state) {
        case CheckState::kCritical:
            return 3;
        case CheckState::kWarning:
            return 2;
        case CheckState::kUnknown:
            return 1;
        case CheckState::kOk:
            break;
    }
    return 0;
}

bool plainLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/' ||
           c == '.' || c == ':' || c == '-';
}

}  // namespace

const char* checkStateName(CheckState state) {
    for (const StateName& entry : kStateNames) {
        if (entry.state == state)
            return entry.upper;
    }
    // Reached only by a value outside the table.
    return "UNKNOWN";
}

std::optional<CheckState> checkStateByName(std::string_view name) {
    const auto sameLetters = [name](std::string_view lower) {
        // The sizes are compared first because std::equal is given no end for the second text and
        // would read past a shorter one. Nothing is trimmed: "Warning" matches, "warning " does
        // not.
        return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               });
    };
    for (const StateName& entry : kStateNames) {
        if (sameLetters(entry.lower))
            return entry.state;
    }
    return std::nullopt;
}

CheckState worseState(CheckState a, CheckState b) { return rank(a) >= rank(b) ? a : b; }

CheckState overallState(const CheckReport& report) {
    CheckState state = CheckState::kOk;
    for (const CheckFinding& finding : report.findings) state = worseState(state, finding.state);
    return state;
}

std::string formatPerfDatum(const PerfDatum& datum) {
    // An empty label counts as not plain and is written as two quotes.
    const bool plain = !datum.label.empty() && std::all_of(datum.label.begin(), datum.label.end(), plainLabelChar);
    std::string label;
    if (plain) {
        label = datum.label;
    } else {
        label = "'";
        for (char c : datum.label) label += c == '\'' ? std::string("''") : std::string(1, c);
        label += "'";
    }
    const auto optional = [](const std::optional<int64_t>& value) {
        return value ? std::to_string(*value) : std::string();
    };
    // With both bounds the result is "resync_0/1=40%;;;0;100"; with a minimum alone it is
    // "volumes=2;;;0".
    std::string text = label + "=" + std::to_string(datum.value) + datum.unit;
    // Neither a warning nor a critical threshold: the states come from conditions, not values.
    if (datum.min || datum.max)
        text += ";;;" + optional(datum.min) + (datum.max ? ";" + optional(datum.max) : "");
    return text;
}

std::string statusLine(const CheckReport& report) {
    const CheckState state = overallState(report);
    std::string line = std::string("KELPRA ") + checkStateName(state) + " - ";

    // Holds pointers into report.findings, which stays unchanged here. Findings at kOk, which a
    // threshold may be set to, are dropped; if no others remain, the summary is printed.
    std::vector<const CheckFinding*> ordered;
    for (const CheckFinding& finding : report.findings) {
        if (finding.state != CheckState::kOk)
            ordered.push_back(&finding);
    }
    // Stable, so findings of equal rank keep the order in which they were added.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CheckFinding* a, const CheckFinding* b) { return rank(a->state) > rank(b->state); });
    if (ordered.empty()) {
        line += report.summary;
    } else {
        for (size_t i = 0; i < ordered.size(); ++i) line += (i ? "; " : "") + ordered[i]->text;
    }
    // The plugins' output is one line, and "|" starts the performance data.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '|'; }, ' ');

    // Must follow the replacement above, which would otherwise blank this separator too.
    if (!report.perf.empty()) {
        line += " |";
        for (const PerfDatum& datum : report.perf) line += " " + formatPerfDatum(datum);
    }
    return line;
}

}  // namespace kelpra::tool
