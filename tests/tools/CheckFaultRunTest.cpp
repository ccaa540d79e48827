// kelpra check over the lab with one transport fault in it, for every request a check makes:
// the unfailed status line (the library's retry absorbed it), the other controller's findings
// with the failed one named UNKNOWN, or UNKNOWN naming the failure; never a CRITICAL or
// WARNING that the unfailed lab does not earn, never a lost SMART trip.
// Each fault is one "faults" entry of the topology: the nth request of its kind to its port,
// once, or from then on for good.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "ops/IRLib.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/RequestKinds.h"
#include "tests/tools/RunTool.h"
#include "tools/monitor/MonitorReading.h"

namespace kelpra::tool::testing {
namespace {

constexpr uint32_t kIoDeviceError = 1117;
constexpr uint32_t kForGood = 100000;  // a count no check reaches

// The faults entry that matches a request as the emulator tells requests apart: port and
// control code, driver function, MPI function, config page and action, CDB opcode.
nlohmann::json matching(unsigned port, const std::vector<uint8_t>& sent) {
    using namespace kelpra::test::requestbytes;
    nlohmann::json fault = {{"kind", "driverError"}, {"port", port}, {"error", kIoDeviceError}};
    if (kelpra::test::requestLe32(sent.data() + kControlCode) != kMpiPassThrough) {
        fault["driverFunction"] = kelpra::test::requestLe32(sent.data() + kDriverFunction);
        return fault;
    }
    const uint8_t* frame = sent.data() + kFrame;
    fault["function"] = frame[kFunction];
    if (frame[kFunction] == 0x04) {
        fault["action"] = frame[kConfigAction];
        fault["pageType"] = frame[kConfigPageType] & 0x0F;
        fault["pageNumber"] = frame[kConfigPageNumber];
    } else if (frame[kFunction] == 0x00 || frame[kFunction] == 0x16) {
        fault["opcode"] = frame[kScsiCdb];
    }
    return fault;
}

// Every failure point of one check run on the lab: each request as the nth of its kind to its
// port, and each port open as the nth open of its port.
std::vector<nlohmann::json> failurePoints() {
    kelpra::test::resetProcessTables();
    auto lab = emu::EmulatedMachine::lab();
    lab->setRequestLogLimit(100000);
    std::vector<nlohmann::json> points;
    {
        kelpra::test::MachineScope scope(lab);
        IRLib lib;
        std::string error;
        EXPECT_TRUE(readForMonitoring(lib, error)) << error;
    }
    std::map<std::string, int> seen;
    std::map<unsigned, int> opens;
    for (const emu::LoggedRequest& request : lab->requestLog()) {
        nlohmann::json open = {{"kind", "openError"}, {"port", request.port}, {"error", kIoDeviceError},
                               {"nth", ++opens[request.port]}};
        points.push_back(open);
        nlohmann::json fault = matching(request.port, request.sent);
        fault["nth"] = ++seen[fault.dump()];
        points.push_back(fault);
    }
    kelpra::test::resetProcessTables();
    return points;
}

// The line without what the clock moves (the resync's percentage).
std::string steady(const std::string& out) {
    return std::regex_replace(out.substr(0, out.find('\n')), std::regex("[0-9]+%"), "N%");
}

// The findings of a check line, each without what the clock moves.
std::vector<std::string> findings(const std::string& out) {
    const std::string line = out.substr(0, out.find('\n'));
    const size_t start = line.find(" - ");
    const size_t end = line.find(" | ");
    std::vector<std::string> parts;
    if (start == std::string::npos || end == std::string::npos || end < start)
        return parts;
    const std::string text = line.substr(start + 3, end - start - 3);
    size_t from = 0;
    while (from <= text.size()) {
        const size_t stop = std::min(text.find("; ", from), text.size());
        parts.push_back(std::regex_replace(text.substr(from, stop - from), std::regex("[0-9]+%"), "N%"));
        from = stop + 2;
    }
    return parts;
}

class CheckWithOneFault : public ::testing::TestWithParam<uint32_t> {
protected:
    ToolRun check(const nlohmann::json& fault) {
        nlohmann::json topology = lab;
        if (!fault.is_null())
            topology["faults"] = nlohmann::json::array({fault});
        return runTool({"--machine", dir.write("lab.json", topology.dump()).string(), "check"});
    }

    ScratchDir dir;
    nlohmann::json lab = nlohmann::json::parse(readWhole(std::string(KELPRA_EXAMPLES_DIR) + "/default-lab.json"));
};

TEST_P(CheckWithOneFault, SaysTheUnfailedLineOrUnknown) {
    const ToolRun unfailed = check(nullptr);
    ASSERT_EQ(unfailed.status, 1) << unfailed.out << unfailed.err;
    const std::vector<nlohmann::json> points = failurePoints();
    ASSERT_GT(points.size(), 200u);

    std::map<std::string, int> outcomes;
    for (nlohmann::json fault : points) {
        fault["count"] = GetParam();
        const ToolRun run = check(fault);
        if (run.status == unfailed.status && steady(run.out) == steady(unfailed.out)) {
            ++outcomes["unfailed line"];
            continue;
        }
        // A controller whose first request fails for good is left out, as one that did not
        // answer: the check says so (a WARNING by default, UNKNOWN when no other controller
        // answered).
        const std::smatch leftOut = [&] {
            std::smatch m;
            std::regex_search(run.out, m, std::regex("controller ([0-9]+) did not answer"));
            return m;
        }();
        if (GetParam() != 1 && !leftOut.empty()) {
            ++outcomes["controller left out"];
            EXPECT_EQ(fault["nth"], 1) << fault.dump() << "\n" << run.out;
            continue;
        }
        // A controller that answers but whose state could not be read whole is named UNKNOWN;
        // every finding of the other controller stays, and the line is the worst of them.
        const std::smatch unread = [&] {
            std::smatch m;
            std::regex_search(run.out, m,
                              std::regex("could not read controller ([0-9]+) \\([^)]*\\): [^;|]* failed with "
                                         "Windows error 1117 \\(ERROR_IO_DEVICE: [^)]*\\) \\(return code -4\\)"));
            return m;
        }();
        if (!unread.empty()) {
            ++outcomes["controller not read"];
            const std::string other = unread[1].str();
            std::vector<std::string> expected;
            for (const std::string& finding : findings(unfailed.out)) {
                if (finding.find(" " + other + "/") == std::string::npos &&
                    finding.find(" " + other + ":") == std::string::npos)
                    expected.push_back(finding);
            }
            expected.push_back(steady(unread[0].str()));
            std::vector<std::string> said = findings(run.out);
            std::sort(expected.begin(), expected.end());
            std::sort(said.begin(), said.end());
            EXPECT_EQ(said, expected) << fault.dump() << "\n" << run.out;
            EXPECT_EQ(run.status, expected.size() > 1 ? 1 : 3) << fault.dump() << "\n" << run.out;
            continue;
        }
        ++outcomes["UNKNOWN"];
        EXPECT_EQ(run.status, 3) << fault.dump() << "\n" << run.out;
        EXPECT_EQ(run.out.rfind("KELPRA UNKNOWN - ", 0), 0u) << fault.dump() << "\n" << run.out;
        EXPECT_NE(run.out.find("failed with Windows error 1117"), std::string::npos) << fault.dump() << "\n" << run.out;
    }
    std::string figures;
    for (const auto& [outcome, count] : outcomes) figures += outcome + ": " + std::to_string(count) + "; ";
    std::printf("%zu failure points, count %u: %s\n", points.size(), GetParam(), figures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Lab, CheckWithOneFault, ::testing::Values(1u, kForGood),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                             return std::string(p.param == 1 ? "Once" : "ForGood");
                         });

}  // namespace
}  // namespace kelpra::tool::testing
