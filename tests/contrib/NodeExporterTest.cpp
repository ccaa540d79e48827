// The metrics file as node_exporter's textfile collector serves it: the timer's own command
// writes into a folder, node_exporter (only that collector, on a free port of 127.0.0.1)
// reads it, and a scrape over HTTP finds the kelpra series and no scrape error.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "tests/contrib/RunProgram.h"

namespace kelpra::contrib::testing {
namespace {

// The command line of kelpra-metrics.service, its output path moved into `folder`.
std::vector<std::string> timerCommand(const std::filesystem::path& folder) {
    const std::string unit = shippedFile("systemd/kelpra-metrics.service.in");
    std::smatch line;
    if (!std::regex_search(unit, line, std::regex("\nExecStart=([^\n]+)\n")))
        return {};
    const std::string command = replaced(line[1], "/var/lib/prometheus/node-exporter", folder.string());
    std::vector<std::string> argv;
    std::stringstream words(command);
    for (std::string word; words >> word;) argv.push_back(word);
    return argv;
}

TEST(NodeExporter, ServesTheKelpraSeriesFromTheTimersFile) {
    if (std::string(KELPRA_NODE_EXPORTER).empty())
        GTEST_SKIP() << "prometheus-node-exporter was not found when the build was configured";
    ScratchDir dir;
    const std::filesystem::path folder = dir.file("textfile");
    std::filesystem::create_directory(folder);
    const std::vector<std::string> command = timerCommand(folder);
    ASSERT_FALSE(command.empty());
    ASSERT_EQ(command.front(), KELPRA_TOOL_PATH);
    const ProgramRun metrics = runProgram(command);
    ASSERT_EQ(metrics.status, 0) << metrics.both();
    ASSERT_TRUE(std::filesystem::exists(folder / "kelpra.prom"));

    const int port = freeLocalPort();
    ASSERT_GT(port, 0);
    Background exporter({KELPRA_NODE_EXPORTER, "--collector.disable-defaults", "--collector.textfile",
                         "--collector.textfile.directory=" + folder.string(),
                         "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                        dir.file("exporter.log"));
    ASSERT_TRUE(exporter.started());
    std::optional<std::string> scrape;
    for (int i = 0; i < 100 && !scrape && exporter.running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        scrape = httpGet(port, "/metrics");
    }
    exporter.stop();
    ASSERT_TRUE(scrape) << "no answer from node_exporter on port " << port << ":\n"
                        << readWhole(dir.file("exporter.log"));
    EXPECT_NE(scrape->find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << *scrape;
    EXPECT_NE(scrape->find("\nkelpra_up 1\n"), std::string::npos) << *scrape;
    // The built-in lab: controller 1's volume resyncs, its disk at target 4 predicts a failure.
    EXPECT_NE(scrape->find("\nkelpra_volume_state{array=\"0\",controller=\"1\",state=\"degraded\"} 1\n"),
              std::string::npos)
        << *scrape;
    EXPECT_NE(scrape->find("\nkelpra_disk_smart_trip{channel=\"0\",controller=\"1\",device=\"4\"} 1\n"),
              std::string::npos)
        << *scrape;
    EXPECT_NE(scrape->find("\nnode_textfile_mtime_seconds{file=\""), std::string::npos) << *scrape;
}

}  // namespace
}  // namespace kelpra::contrib::testing
