// `status --brief` as a new process runs it (the machine loaded from its file, the tables of a
// fresh process, the configuration read and the progress as one group of operations, the
// brief text), over machines of 1 to 16 controllers: on a lab that keeps its state in the file
// (`kelpra lab init`, its disks set up by a first run) against the same topology without a
// state file. The state file costs a lock and a look at the file for each request, and a
// write only when a request changed something.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "emulator/Emulator.h"
#include "emulator/Topology.h"
#include "lib/DeviceTables.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "os/Machine.h"
#include "tools/cli/Commands.h"
#include "tools/cli/ReadableCommands.h"

namespace {

using kelpra::emu::EmulatedMachine;

// A folder of its own under the build tree, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = std::string(KELPRA_BENCH_SCRATCH) + "/kelpra-bench-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// One `status --brief` run; its text, or empty when the machine could not be loaded.
std::string statusBrief(const std::string& machinePath) {
    resetDeviceTables();
    eventlog::resetLastContexts();
    clearPortTable();
    std::string error;
    std::shared_ptr<EmulatedMachine> machine = EmulatedMachine::fromFile(machinePath, error);
    if (!machine)
        return "";
    const std::shared_ptr<kelpra::os::Machine> previous = kelpra::os::currentMachine();
    kelpra::os::installMachine(machine);
    std::string text;
    {
        IRLib lib;
        kelpra::tool::Arguments args;
        args.brief = true;
        kelpra::tool::Session session{lib, args, {}, false, {}, false, "status", {}};
        const OperationGroup together;
        if (kelpra::tool::readConfiguration(lib, session.document).GetReturnCode() == 0)
            text = kelpra::tool::runStatus(session).text;
    }
    kelpra::os::installMachine(previous);
    return text;
}

void BM_StatusBrief(benchmark::State& state, bool stateFile) {
    const int controllers = static_cast<int>(state.range(0));
    Scratch scratch;
    const std::string path = scratch.file("machine.json");
    const std::string topology = kelpra::emu::labOfControllers(controllers);
    std::string error;
    if (stateFile) {
        if (!EmulatedMachine::createLab(path, topology, "lab", error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    } else {
        std::ofstream(path) << topology;
    }
    // The first run sets the disks up; with a state file that lasts.
    if (statusBrief(path).empty()) {
        state.SkipWithError("status --brief read nothing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(statusBrief(path));
}

BENCHMARK_CAPTURE(BM_StatusBrief, state_file, true)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StatusBrief, no_state_file, false)->RangeMultiplier(2)->Range(1, 16)->Unit(benchmark::kMillisecond);

}  // namespace
