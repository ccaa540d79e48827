// The cost of identifying one disk (every command of a device inquiry) against the emulated
// machine, and of rendering an event log of a full buffer of 61 records. The driver requests
// one inquiry sends are counted by a machine wrapped around the emulated one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/ByteOrder.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "os/Machine.h"
#include "scsi/DeviceInquiry.h"
#include "lib/DeviceTables.h"

namespace {

// Forwards everything to the machine beneath and counts the miniport requests.
class CountingMachine : public kelpra::os::Machine {
public:
    // The inner machine must already exist. The wrapper shares its ownership, so the emulated
    // machine lives as long as the wrapper does.
    explicit CountingMachine(std::shared_ptr<kelpra::os::Machine> inner) : below(std::move(inner)) {}

    bool openKey(const std::string& path) override { return below->openKey(path); }
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string& key, const std::string& name) override {
        return below->queryValue(key, name);
    }
    std::vector<std::string> subkeys(const std::string& key) override { return below->subkeys(key); }
    uint32_t openPort(unsigned port) override { return below->openPort(port); }
    uint32_t miniportControl(unsigned port, uint8_t* buffer, uint32_t size) override {
        // Counted before the call is passed on, so a request that the machine beneath answers with
        // an error counts like one that succeeds. Registry reads and port opens are not counted.
        ++requests;
        return below->miniportControl(port, buffer, size);
    }

    uint64_t requests = 0;

private:
    std::shared_ptr<kelpra::os::Machine> below;
};

// The emulated machine, counted; controller 0 is the first "hbampi" port of its registry.
struct Lab {
    std::shared_ptr<CountingMachine> machine;
    bool found = false;
    // Holds a target only once found is true. Until then the 0 is just the starting value, which
    // is why the benchmarks test found first.
    unsigned disk = 0;

    Lab() {
        // The current machine is fetched before the wrapper is installed, because the wrapper
        // needs it as the machine beneath. The wrapper then stays installed, so the requests of
        // the inquiries below pass through its counter.
        auto emulated = kelpra::os::currentMachine();
        machine = std::make_shared<CountingMachine>(emulated);
        kelpra::os::installMachine(machine);
        const std::string map = "HARDWARE\\DEVICEMAP\\SCSI";
        // Both loops end as soon as a disk is found. A port with a matching driver but no ordinary
        // disk does not end the search: the next matching port is then given to setPortNumber as
        // controller 0.
        for (unsigned port = 0; port < 16 && !found; ++port) {
            const std::string key = map + "\\SCSI PORT " + std::to_string(port);
            auto driver = machine->queryValue(key, "Driver");
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. "hbampi2" gives 0 and passes, while "xhbampi" gives npos and is skipped, as is
            // a port without a Driver value.
            if (!driver || driver->data.rfind("hbampi", 0) != 0)
                continue;
            setPortNumber(0, port);
            for (unsigned target = 0; target < 16 && !found; ++target) {
                DeviceInquiry probe(0, 0, target);
                if (probe.getDeviceState() == DeviceInquiry::kStateOrdinary) {
                    disk = target;
                    found = true;
                }
            }
        }
    }
};

// The instance is built on the first call, so the search for a disk runs inside whichever disk
// benchmark comes first, but before its timed loop. Later calls reuse the disk and the running
// counter.
Lab& lab() {
    static Lab instance;
    return instance;
}

void BM_DiskInquiry(benchmark::State& state) {
    Lab& l = lab();
    if (!l.found) {
        state.SkipWithError("the emulated machine shows no disk outside RAID");
        return;
    }
    // The counter is never set back, so the requests of the search and of earlier runs are in it
    // already. Only the difference from here on belongs to this run: 300 more requests over 100
    // iterations give 3 per inquiry.
    const uint64_t before = l.machine->requests;
    for (auto _ : state) {
        DeviceInquiry device(0, 0, l.disk);
        benchmark::DoNotOptimize(device.getCapacity());
    }
    state.counters["requests_per_inquiry"] =
        static_cast<double>(l.machine->requests - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DiskInquiry)->Unit(benchmark::kMicrosecond);

// A disk seen for the first time also has its SMART reporting set up.
void BM_NewDiskInquiry(benchmark::State& state) {
    Lab& l = lab();
    if (!l.found) {
        state.SkipWithError("the emulated machine shows no disk outside RAID");
        return;
    }
    uint64_t requests = 0;
    for (auto _ : state) {
        // The serial is replaced and the counter is read while the clock is stopped. Reading the
        // counter after the replacement also keeps any request made by it out of the sum.
        state.PauseTiming();
        setKnownSerial(0, 0, l.disk, "");
        const uint64_t before = l.machine->requests;
        state.ResumeTiming();
        DeviceInquiry device(0, 0, l.disk);
        benchmark::DoNotOptimize(device.getCapacity());
        // Summed per iteration, because one difference taken over the whole loop would also
        // include whatever happens between the inquiries.
        requests += l.machine->requests - before;
    }
    state.counters["requests_per_inquiry"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NewDiskInquiry)->Unit(benchmark::kMicrosecond);

// 61 records of every rendered kind, as the driver leaves them in the buffer.
std::vector<uint8_t> sixtyOneRecords() {
    const uint32_t codes[] = {0x01, 0x02, 0x04, 0x05, 0x06, 0x0B, 0x0C};
    std::vector<uint8_t> records(eventlog::kMaxRecords * eventlog::kRecordSize, 0);
    // The codes repeat every seven records, so 61 records hold the first five codes nine times and
    // the last two eight times. The divisor below has to follow the length of the list.
    for (uint32_t i = 0; i < eventlog::kMaxRecords; ++i) {
        uint8_t* r = &records[i * eventlog::kRecordSize];
        le::put32(codes[i % 7], r);
        // Each record gets a context of its own, from 0x1000 for the first to 0x103C for the
        // sixty-first.
        le::put32(0x1000 + i, r + 4);
        // The data bytes differ from record to record and wrap at 256: record 36 starts with 36 *
        // 7 + 8 = 260, stored as 4.
        for (uint32_t b = 8; b < 16; ++b) r[b] = static_cast<uint8_t>(i * 7 + b);
    }
    return records;
}

void BM_RenderEventLog61(benchmark::State& state) {
    const std::vector<uint8_t> records = sixtyOneRecords();
    size_t length = 0;
    for (auto _ : state) {
        std::string text;
        for (uint32_t i = 0; i < eventlog::kMaxRecords; ++i)
            eventlog::appendElement(text, &records[i * eventlog::kRecordSize]);
        // The head goes in front after the elements have been appended, so the timing includes
        // joining the pieces into a new string.
        text = eventlog::head(false) + text + "</EventLog>";
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["log_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_RenderEventLog61)->Unit(benchmark::kMicrosecond);

// A driver whose queue always holds the same 61 records: the whole Event command.
class FullQueueMachine : public kelpra::os::Machine {
public:
    bool openKey(const std::string&) override { return false; }
    std::optional<kelpra::os::RegistryValue> queryValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> subkeys(const std::string&) override { return {}; }
    uint32_t openPort(unsigned) override { return 0; }
    // Requests are told apart by the function code at offset 28, and answers start at offset 36.
    // The size is not looked at, so a caller reading the records must bring room for all of them.
    // Other functions succeed and leave the buffer as it was.
    uint32_t miniportControl(unsigned, uint8_t* buffer, uint32_t) override {
        const uint32_t function = le::get32(buffer + 28);
        if (function == 10)
            le::put16(static_cast<uint16_t>(eventlog::kMaxRecords), buffer + 36);
        if (function == 12)
            std::memcpy(buffer + 36, records.data(), records.size());
        return 0;
    }

private:
    std::vector<uint8_t> records = sixtyOneRecords();
};

void BM_EventReport61(benchmark::State& state) {
    // The library may call this function several times to settle the number of iterations, so each
    // call puts the previous machine back after its loop.
    auto previous = kelpra::os::currentMachine();
    kelpra::os::installMachine(std::make_shared<FullQueueMachine>());
    for (auto _ : state) {
        Event event(0);
        std::string text;
        event.report(text);
        benchmark::DoNotOptimize(text.data());
    }
    kelpra::os::installMachine(previous);
    eventlog::resetLastContexts();
}
BENCHMARK(BM_EventReport61)->Unit(benchmark::kMicrosecond);

}  // namespace
