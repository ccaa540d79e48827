#include "tools/cli/MetricsCommand.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <optional>
#include <sstream>

#include "tools/monitor/Metrics.h"
#include "tools/monitor/MetricsFile.h"
#include "tools/monitor/MonitorReading.h"

namespace kelpra::tool {
namespace {

constexpr const char* kOutputOption = "--output";
// A file of ours is far smaller; anything larger is not one and carries no history.
constexpr size_t kLargestPreviousFile = 64 << 20;

// The history that the previous run left in the file it wrote, if it is still there. Only
// what the file holds is read, in pieces, so that a small file costs a small buffer.
EventHistory previousHistory(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text;
    char piece[16384];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<size_t>(in.gcount()));
        if (text.size() > kLargestPreviousFile)
            return {};
    }
    return parseEventHistory(text);
}

Outcome finished(std::string text, const std::string& output, int status, std::string message) {
    Outcome outcome;
    outcome.data = {{"output", output.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(output)},
                    {"metrics", output.empty() ? nlohmann::ordered_json(text) : nlohmann::ordered_json()}};
    outcome.text = std::move(text);
    outcome.exitStatus = status;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

void defineMetrics(CLI::App& sub, Arguments& args) {
    std::string& output = args.options[kOutputOption];
    CLI::Option* option = sub.add_option(kOutputOption, output,
                                         "Write the metrics to FILE atomically (for node_exporter's textfile "
                                         "collector) instead of standard output")
                              ->type_name("FILE");
    // CLI11 checks no empty value; an empty name is a mistake, not standard output.
    sub.parse_complete_callback([option, &output] {
        if (option->count() > 0 && output.empty())
            throw CLI::ValidationError(kOutputOption, "the file name is empty; leave --output out for standard output");
    });
    sub.footer(
        "Exit status: 0 written, 1 the machine could not be read (kelpra_up 0 is written) or the file not replaced.");
}

Outcome runMetrics(Session& session) {
    const auto given = session.args.options.find(kOutputOption);
    const std::string output = given == session.args.options.end() ? "" : given->second;

    std::string error;
    std::string target;
    if (!output.empty() && !metricsFileTarget(output, target, error))
        return finished("", output, kExitFailed, error);
    // The history is read, counted on and written back by one writer at a time.
    std::optional<MetricsFileLock> lock;
    if (!output.empty()) {
        lock.emplace(target);
        if (!lock->held())
            return finished("", output, kExitFailed, lock->error());
    }
    const EventHistory history = output.empty() ? EventHistory() : previousHistory(target);
    const std::optional<MonitorReading> reading = readForMonitoring(session.lib, error);
    std::string text = reading ? renderMetrics(*reading, history) : renderReadFailure(history, error);
    const int status = reading ? EXIT_SUCCESS : kExitFailed;
    if (output.empty())
        return finished(std::move(text), output, status, error);

    std::string writeError;
    if (!replaceFileAtomically(target, text, writeError))
        return finished("", output, kExitFailed, error.empty() ? writeError : error + "; " + writeError);
    return finished("", output, status, error);
}

}  // namespace kelpra::tool
