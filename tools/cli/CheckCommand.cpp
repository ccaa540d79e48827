/*
 * Defines the options of the check subcommand and turns one reading of the machine into a status
 * line, JSON data and an exit status. The parsed options travel from defineCheck to runCheck in
 * the shared Arguments. runCheck calls check, directly or under a time limit, and check reads,
 * evaluates and reports. Errors on the way, a bad command line and a passed time limit end in
 * unknown, so they come out in the same form as a full report.
 */
#include "tools/cli/CheckCommand.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>

#include "ops/IRLib.h"
#include "tools/console/Address.h"
#include "tools/monitor/Check.h"
#include "tools/cli/CommandOptions.h"
#include "tools/process/TimeLimit.h"
#include "tools/monitor/MonitorReading.h"
#include "tools/cli/Version.h"

namespace kelpra::tool {
namespace {

// One row ties an option to the threshold it sets through a member pointer. Both the definition of
// the options and their evaluation loop over the table, so a new threshold needs only a row here.
struct ThresholdOption {
    const char* name;
    CheckState CheckThresholds::*field;
    const char* help;
};

constexpr ThresholdOption kThresholdOptions[] = {
    {"--resync", &CheckThresholds::resync, "a volume resynchronising"},
    {"--member", &CheckThresholds::member, "a volume with a failed or missing member"},
    {"--smart", &CheckThresholds::smart, "a disk that predicts a failure (SMART trip)"},
    {"--disk", &CheckThresholds::disk, "a failed disk outside the volumes, a failed hot spare, or a RAID disk left in no volume"},
    {"--unreachable", &CheckThresholds::unreachable, "a controller the registry lists that did not answer"},
};

// The caller passes the state and line it also uses for the exit status and the text, so that both
// forms of output agree. A perf value without a minimum or maximum has no such key, rather than a
// null.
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

constexpr const char* kTimeoutOption = "--timeout";
// The refusal text in timeoutCheck spells this bound out, so the two change together.
constexpr double kLongestTimeout = 86400;

// The check could not find the state out: the reason is its line, and the run's error.
Outcome unknown(const std::string& reason) {
    CheckReport report;
    // The reason goes in as a finding, so statusLine words it as it does those of a completed
    // check.
    report.findings.push_back({CheckState::kUnknown, reason});
    Outcome outcome;
    outcome.text = statusLine(report);
    outcome.data = reportJson(report, CheckState::kUnknown, outcome.text);
    outcome.exitStatus = static_cast<int>(CheckState::kUnknown);
    outcome.message = reason;
    return outcome;
}

// An empty string accepts the value and any other text is the refusal. Because the whole text must
// be used up, "10s" is refused: the number ends after 2 of 3 characters. "0" fails the lower
// bound, "nan" fails both comparisons, and text that std::stod throws on falls through to the same
// refusal.
CLI::Validator timeoutCheck() {
    return CLI::Validator(
        [](std::string& text) {
            try {
                size_t used = 0;
                const double seconds = std::stod(text, &used);
                if (used == text.size() && seconds > 0 && seconds <= kLongestTimeout)
                    return std::string();
            } catch (const std::exception&) {
            }
            return "'" + text + "' is not a number of seconds above 0 and up to 86400";
        },
        "", "SECONDS");
}

Outcome check(Session& session) {
    CheckThresholds thresholds;
    for (const ThresholdOption& option : kThresholdOptions) {
        const auto given = session.args.options.find(option.name);
        // defineCheck creates an entry for each option, so one not given is present but empty and
        // keeps its default. Dereferencing the result relies on IsMember having let through only
        // the four state names.
        if (given != session.args.options.end() && !given->second.empty())
            thresholds.*option.field = *checkStateByName(given->second);
    }
    std::vector<Addr> excluded;
    for (const std::string& text : session.args.exclude) excluded.push_back(addressOf(text));
    std::string error;
    const std::optional<MonitorReading> reading = readForMonitoring(session.lib, error);
    if (!reading)
        return unknown(error);

    const CheckReport report = evaluateCheck(reading->view, thresholds, excluded);
    const CheckState state = overallState(report);
    Outcome outcome;
    outcome.text = statusLine(report);
    outcome.data = reportJson(report, state, outcome.text);
    // The enumerator's number is the process's exit status, so the values of CheckState have to
    // match the 0 to 3 that the footer promises.
    outcome.exitStatus = static_cast<int>(state);
    return outcome;
}

}  // namespace

void defineCheck(CLI::App& sub, Arguments& args) {
    // The defaults in the help come from the same default-constructed thresholds that check starts
    // with.
    const CheckThresholds defaults;
    for (const ThresholdOption& option : kThresholdOptions) {
        // The parser writes through this reference later. Entries of a std::map stay in place when
        // others are added, so it remains valid, provided args outlives the parsing.
        std::string& value = args.options[option.name];
        sub.add_option(
               option.name, value,
               std::string("State for ") + option.help + " (default " + checkStateName(defaults.*option.field) + ")")
            ->type_name("STATE")
            ->check(CLI::IsMember({"ok", "warning", "critical", "unknown"}, CLI::ignore_case));
    }
    sub.add_option("--exclude", args.exclude,
                   "Leave this object out (repeatable): a controller (0), a volume (0/1 or 0/1/0) or a disk (0:0:3)")
        ->type_name("ADDRESS")
        ->check(addressCheck(kAdapterForm | kArrayForm | kLogicalForm | kDeviceForm));
    sub.add_option("-t," + std::string(kTimeoutOption), args.options[kTimeoutOption],
                   "UNKNOWN when reading the machine takes longer than SECONDS")
        ->type_name("SECONDS")
        ->check(timeoutCheck());
    sub.set_version_flag("-V,--version", std::string(kProjectName) + " check " + kProjectVersion,
                         "Print the version of the check");
    sub.footer(
        "Exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (also for a command line the check cannot take,\n"
        "printed as 'KELPRA UNKNOWN - message'). State names are taken in any case (--smart WARNING).\n"
        "A failed volume and a controller whose RAID configuration is not valid are always CRITICAL.");
}

Outcome checkUsageAnswer(const std::string& message) {
    // A monitoring system shows one line.
    std::string line = message;
    // Each line break becomes one space, so "a\r\nb" keeps its length and shows two spaces.
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return unknown(line);
}

// A check never fails as a program: whatever happens is a state the monitoring system shows.
Outcome runCheck(Session& session) {
    // Catches inside the function that is handed to runWithin, so a standard exception from the
    // reading becomes an answer there instead of leaving the thread's function. The session is
    // held by reference and has to live as long as a reading may run.
    const auto guarded = [&session] {
        try {
            return check(session);
        } catch (const std::exception& e) {
            return unknown(e.what());
        }
    };
    const auto given = session.args.options.find(kTimeoutOption);
    if (given == session.args.options.end() || given->second.empty())
        return guarded();
    // The reading runs on a thread of its own, so that a driver that does not answer cannot
    // hold the check past its time; a reading left running is abandoned with the process.
    const std::chrono::duration<double> limit(std::stod(given->second));
    const auto start = std::chrono::steady_clock::now();
    // The task owns a share of the result, so a reading that ends after this function has returned
    // still writes to live memory. The result is read here only when runWithin reports the task
    // done.
    auto answer = std::make_shared<Outcome>();
    const bool ready = runWithin(limit.count(), [answer, guarded] { *answer = guarded(); });
    // A reading that ended only after its time is late too, however the threads were scheduled.
    if (ready && std::chrono::steady_clock::now() - start < limit)
        return *answer;
    Outcome outcome = unknown("reading the machine took longer than " + given->second + " seconds (--timeout)");
    // Set only while the reading is still running. One that finished, but late, gives the same
    // UNKNOWN answer with nothing left behind.
    outcome.abandoned = !ready;
    return outcome;
}

}  // namespace kelpra::tool
