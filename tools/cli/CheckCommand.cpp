#include "tools/cli/CheckCommand.h"

#include <CLI/CLI.hpp>
#include <exception>

#include "ops/RaidLib.h"
#include "tools/monitor/Check.h"
#include "tools/monitor/MonitorReading.h"

namespace kelpra::tool {
namespace {

struct ThresholdOption {
    const char* name;
    CheckState CheckThresholds::*field;
    const char* help;
};

constexpr ThresholdOption kThresholdOptions[] = {
    {"--resync", &CheckThresholds::resync, "a volume resynchronising"},
    {"--member", &CheckThresholds::member, "a volume with a failed or missing member"},
    {"--smart", &CheckThresholds::smart, "a disk that predicts a failure (SMART trip)"},
    {"--disk", &CheckThresholds::disk, "a failed disk outside the volumes, or a failed hot spare"},
    {"--unreachable", &CheckThresholds::unreachable, "a controller the registry lists that did not answer"},
};

nlohmann::ordered_json reportJson(const CheckReport& report, CheckState state, const std::string& line) {
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const CheckFinding& finding : report.findings)
        findings.push_back({{"state", checkStateName(finding.state)}, {"text", finding.text}});
    nlohmann::ordered_json perf = nlohmann::ordered_json::array();
    for (const PerfDatum& datum : report.perf) {
        nlohmann::ordered_json item = {{"label", datum.label}, {"value", datum.value}, {"unit", datum.unit}};
        if (datum.min)
            item["min"] = *datum.min;
        if (datum.max)
            item["max"] = *datum.max;
        perf.push_back(std::move(item));
    }
    return {{"state", checkStateName(state)},
            {"exitStatus", static_cast<int>(state)},
            {"line", line},
            {"findings", std::move(findings)},
            {"perf", std::move(perf)}};
}

Outcome unknown(const std::string& reason) {
    CheckReport report;
    report.findings.push_back({CheckState::kUnknown, reason});
    Outcome outcome;
    outcome.text = statusLine(report);
    outcome.data = reportJson(report, CheckState::kUnknown, outcome.text);
    outcome.exitStatus = static_cast<int>(CheckState::kUnknown);
    return outcome;
}

Outcome check(Session& session) {
    CheckThresholds thresholds;
    for (const ThresholdOption& option : kThresholdOptions) {
        const auto given = session.args.options.find(option.name);
        if (given != session.args.options.end() && !given->second.empty())
            thresholds.*option.field = *checkStateByName(given->second);
    }
    std::string error;
    const std::optional<MonitorReading> reading = readForMonitoring(session.lib, error);
    if (!reading)
        return unknown(error);

    const CheckReport report = evaluateCheck(reading->view, thresholds);
    const CheckState state = overallState(report);
    Outcome outcome;
    outcome.text = statusLine(report);
    outcome.data = reportJson(report, state, outcome.text);
    outcome.exitStatus = static_cast<int>(state);
    return outcome;
}

}  // namespace

void defineCheck(CLI::App& sub, Arguments& args) {
    const CheckThresholds defaults;
    for (const ThresholdOption& option : kThresholdOptions) {
        std::string& value = args.options[option.name];
        sub.add_option(
               option.name, value,
               std::string("State for ") + option.help + " (default " + checkStateName(defaults.*option.field) + ")")
            ->type_name("STATE")
            ->check(CLI::IsMember({"ok", "warning", "critical", "unknown"}));
    }
    sub.footer(
        "Exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (also for a command line the check cannot take).\n"
        "A failed volume and a controller whose RAID configuration is not valid are always CRITICAL.");
}

// A check never fails as a program: whatever happens is a state the monitoring system shows.
Outcome runCheck(Session& session) {
    try {
        return check(session);
    } catch (const std::exception& e) {
        return unknown(e.what());
    }
}

}  // namespace kelpra::tool
