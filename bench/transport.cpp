// The library's own cost per driver request: building the frame, the stand-in's device
// calls, and mapping the reply, against a machine that answers at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "mpi/IOCPage3.h"
#include "mpi/RaidAction.h"
#include "os/Machine.h"

namespace {

// Answers every request with success; a page header states a two-word page, a read
// returns it.
class InstantMachine final : public kelpra::os::Machine {
public:
    bool openKey(const std::string&) override { return false; }
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> subkeys(const std::string&) override { return {}; }
    uint32_t openPort(unsigned) override { return 0; }
    uint32_t miniportControl(unsigned, uint8_t* buffer, uint32_t) override {
        const uint8_t action = buffer[36];
        std::memset(buffer + 28, 0, 64);  // success reply
        buffer[28 + 21] = 2;              // PageLength of a page header
        if (action == 0x01) {
            static constexpr uint8_t kPage[8] = {0, 2, 3, 1, 1, 0, 0, 0};
            std::memcpy(buffer + 92, kPage, sizeof kPage);
        }
        return 0;
    }
};

void installInstantMachine() { kelpra::os::installMachine(std::make_shared<InstantMachine>()); }

void perRequest(benchmark::State& state, int requestsPerIteration) {
    // Seconds per request, shown with an SI prefix ("190n" is 190 ns).
    state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations()) * requestsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IOCPage3Read(benchmark::State& state) {
    installInstantMachine();
    for (auto _ : state) {
        IOCPage3 page(0);
        benchmark::DoNotOptimize(page.getNumPhysDisks());
    }
    perRequest(state, 2);
}
BENCHMARK(BM_IOCPage3Read);

void BM_RaidActionVolumeStatus(benchmark::State& state) {
    installInstantMachine();
    RaidAction raid(0);
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(raid.getVolumeStatus(0, 1, status));
    perRequest(state, 1);
}
BENCHMARK(BM_RaidActionVolumeStatus);

}  // namespace
