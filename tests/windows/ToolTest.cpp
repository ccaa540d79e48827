// kelpra.exe, the command-line tool, on the device map scenarios: it is run as a child
// process, as an administrator runs it, and its exit status and output are checked.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/windows/PortDevices.h"
#include "tests/windows/RegistryScenario.h"
#include "tests/windows/Runner.h"
#include "tests/windows/ToolRun.h"
#include "tests/windows/XmlDocument.h"

namespace kelpra::wintest {
namespace {

void metricsToFile(const std::string& count);

// Standard output must match in full, but standard error only has to begin with errStart. An empty
// errStart therefore accepts whatever the tool writes there.
void expectRun(const std::string& arguments, DWORD status, const std::string& out, const std::string& errStart) {
    const ToolRun run = runTool(arguments);
    Context context("kelpra.exe " + arguments);
    expectEqual(run.status, status, "exit status (stderr: " + run.err + ")");
    expectEqual(run.out, out, "standard output");
    expectEqual(run.err.substr(0, errStart.size()), errStart, "standard error");
}

void expectDocumentRun(const std::string& arguments) {
    const ToolRun run = runTool(arguments);
    Context context("kelpra.exe " + arguments);
    expectEqual(run.status, 0UL, "exit status (stderr: " + run.err + ")");
    const ParsedDocument parsed = parseDocument(run.out);
    expectTrue(parsed.wellFormed, "the document does not parse (" + parsed.error + "):\n" + run.out);
    expectEqual(parsed.rootName, std::string("System"), "root element");
    expectEqual(parsed.controllers, 0L, "Controller elements (no driver answers)");
}

void toolOnScenario(const Scenario& scenario) {
    std::string error;
    require(installScenario(scenario, error), error);
    PortDevices ports;
    require(ports.hold(error), error);
    const std::string count = std::to_string(scenario.irPorts.size());

    expectRun("count", 0, count + "\n", "");
    expectDocumentRun("config");
    expectDocumentRun("config --pretty");
    const ToolRun json = runTool("--json count");
    expectEqual(json.status, 0UL, "--json count: exit status");
    expectTrue(json.out.find("\"data\": " + count) != std::string::npos, "--json count: " + json.out);
    // No controller answers, so none is in the configuration the operations work on.
    expectRun("driver-version 0", 1, "", "kelpra: driver-version: ");
    expectRun("progress 0", 1, "", "kelpra: progress: ");
    expectRun("no-such-command", 2, "", "");
    // Here the library talks to the driver: there is no emulated machine to name.
    expectRun("--machine x.json status", 2, "",
              "kelpra: status: unknown option '--machine': --machine exists only where the library runs over its "
              "emulator, not on Windows, where it talks to the controllers' driver\n");

    const ToolRun version = runTool("--version");
    expectEqual(version.status, 0UL, "--version: exit status");
    expectTrue(version.out.rfind("kelpra ", 0) == 0 && version.out.find("\nlibrary kelpra ") != std::string::npos,
               "--version: " + version.out);
    const ToolRun status = runTool("status");
    expectEqual(status.status, 0UL, "status: exit status");
    // A controller the registry lists that did not answer still has its line.
    if (scenario.irPorts.empty())
        expectTrue(status.out.rfind("Controllers: none\n", 0) == 0, "status: " + status.out);
    for (std::size_t i = 0; i < scenario.irPorts.size(); ++i) {
        const std::string line = "\n" + std::to_string(i) + " ";
        const std::size_t at = status.out.find(line);
        expectTrue(at != std::string::npos &&
                       status.out.find("not answering", at) < status.out.find('\n', at + 1),
                   "status: controller " + std::to_string(i) + " not shown as not answering: " + status.out);
        // Its SCSI port, the column after its number, is the registry's "Scsi Port N".
        const std::string expected = std::to_string(scenario.irPorts[i]) + " ";
        const std::size_t port = at == std::string::npos ? at : status.out.find_first_not_of(' ', at + line.size());
        expectTrue(port != std::string::npos && status.out.compare(port, expected.size(), expected) == 0,
                   "status: controller " + std::to_string(i) + " not shown on port " +
                       std::to_string(scenario.irPorts[i]) + ": " + status.out);
    }

    // The monitoring views: every listed controller is unreachable, so the state is UNKNOWN.
    const ToolRun check = runTool("check");
    expectEqual(check.status, 3UL, "check: exit status");
    expectEqual(check.out.substr(0, 17), std::string("KELPRA UNKNOWN - "), "check: status line");
    expectTrue(check.out.find(" controllers=0;") != std::string::npos &&
                   check.out.find(" controllers_unreachable=" + count + ";") != std::string::npos,
               "check: performance data: " + check.out);
    for (std::size_t i = 0; i < scenario.irPorts.size(); ++i)
        expectTrue(check.out.find("controller " + std::to_string(i) + " did not answer") != std::string::npos,
                   "check: controller " + std::to_string(i) + " not named: " + check.out);
    if (scenario.irPorts.empty())
        expectTrue(check.out.find("no IR controller found") != std::string::npos, "check: " + check.out);
    const ToolRun metrics = runTool("metrics");
    expectEqual(metrics.status, 0UL, "metrics: exit status");
    expectTrue(metrics.out.find("\nkelpra_controllers " + count + "\n") != std::string::npos,
               "metrics: " + metrics.out.substr(0, 400));
    metricsToFile(count);
}

void makeEmptyFile(const std::string& path) {
    // CREATE_NEW fails when the name is taken, so the file is sure to be new and empty.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    require(h != INVALID_HANDLE_VALUE, "cannot make " + path);
    CloseHandle(h);
}

// metrics --output: the file is made, then replaced whole, with no temporary file of its own
// left beside it; a temporary file that a killed writer of this computer left is removed, those
// of a running writer or of another computer stay; a folder that does not exist is a failure
// that names its Windows error.
void metricsToFile(const std::string& count) {
    char temp[MAX_PATH];
    require(GetTempPathA(MAX_PATH, temp) != 0, "no temporary folder");
    const std::string folder = std::string(temp) + "kelpra-metrics-" + std::to_string(GetCurrentProcessId());
    require(CreateDirectoryA(folder.c_str(), nullptr) != 0, "cannot make " + folder);
    const std::string file = folder + "\\kelpra.prom";

    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD computerLength = sizeof computer;
    require(GetComputerNameA(computer, &computerLength) != 0, "no computer name");
    const std::string killed = std::to_string(runTool("--version").processId);
    const std::string running = std::to_string(GetCurrentProcessId());
    const std::string stale = ".kelpra.prom.tmp." + killed + "." + computer + ".1.0";
    const std::string kept = ".kelpra.prom.tmp." + running + "." + computer + ".1.0";
    const std::string elsewhere = ".kelpra.prom.tmp." + killed + ".ELSEWHERE.1.0";
    for (const std::string& name : {stale, kept, elsewhere}) makeEmptyFile(folder + "\\" + name);
    for (const char* round : {"made", "replaced"}) {
        const ToolRun run = runTool("metrics --output \"" + file + "\"");
        expectEqual(run.status, 0UL, std::string("metrics --output, file ") + round + ": exit status " + run.err);
        expectEqual(run.out, std::string(), "metrics --output: standard output");
    }
    std::string text;
    if (HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        h != INVALID_HANDLE_VALUE) {
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
        CloseHandle(h);
    }
    expectTrue(text.find("\nkelpra_controllers " + count + "\n") != std::string::npos,
               "metrics --output: the file holds " + text.substr(0, 200));
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    if (HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found); search != INVALID_HANDLE_VALUE) {
        do {
            if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
                names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end());
    // The writers' lock file stays beside the file, as on POSIX systems.
    std::vector<std::string> expected{kept, elsewhere, ".kelpra.prom.lock", "kelpra.prom"};
    std::sort(expected.begin(), expected.end());
    std::string left;
    for (const std::string& name : names) left += " " + name;
    expectTrue(names == expected, "metrics --output left in its folder:" + left);
    for (const std::string& name : names) DeleteFileA((folder + "\\" + name).c_str());
    RemoveDirectoryA(folder.c_str());

    const ToolRun missing = runTool("metrics --output \"" + folder + "\\no-such-folder\\kelpra.prom\"");
    expectTrue(missing.status != 0, "metrics --output into a missing folder: exit status 0");
    // The error by its number, name and text, from the tool's one table of them.
    expectTrue(missing.err.find("Windows error 3 (ERROR_PATH_NOT_FOUND: the system cannot find the path specified)") !=
                   std::string::npos,
               "metrics --output into a missing folder: " + missing.err);
}

// Runs before main and adds a case for each of seven chosen scenarios. Capturing the scenario by
// reference works because scenarios() returns a static table that outlives the cases.
const RegisterTests kRegistered([](std::vector<TestCase>& cases) {
    for (const Scenario& scenario : scenarios()) {
        const std::string name = scenario.name;
        // These names must match the table's exactly: a scenario renamed there would drop out of
        // the tool tests without any failure.
        if (name == "NoDeviceMap" || name == "OtherDriversOnly" || name == "OursAndAnother" ||
            name == "TwoOfOursAmongOthers" || name == "DriverExpandString" || name == "PortsAboveFifteen" ||
            name == "SixteenPorts")
            cases.push_back({"Tool/" + name, [&scenario] { toolOnScenario(scenario); }});
    }
});

}  // namespace
}  // namespace kelpra::wintest
