// The shipped systemd units, Nagios objects and Icinga 2 command, each read by its own
// engine's validator; a test whose engine is not installed is skipped.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/stat.h>

#include "tests/contrib/RunProgram.h"

namespace kelpra::contrib::testing {
namespace {

#define SKIP_WITHOUT(engine)                                                           \
    if (std::string(engine).empty())                                                 \
    GTEST_SKIP() << #engine " was not found when the build was configured"

// systemd-analyze verify reports most mistakes (an unknown key, a bad value) on standard
// error without failing, so a clean verification is one that says nothing.
TEST(SystemdUnits, PassVerifyWithoutAWord) {
    SKIP_WITHOUT(KELPRA_SYSTEMD_ANALYZE);
    ScratchDir dir;
    dir.write("kelpra-metrics.service", shippedFile("systemd/kelpra-metrics.service.in"));
    dir.write("kelpra-metrics.timer", shippedFile("systemd/kelpra-metrics.timer"));
    // A template is verified as one of its instances.
    dir.write("kelpra-events@0.service", shippedFile("systemd/kelpra-events@.service.in"));
    const ProgramRun run = runProgram({KELPRA_SYSTEMD_ANALYZE, "verify", "--man=no",
                                       dir.file("kelpra-metrics.service").string(),
                                       dir.file("kelpra-metrics.timer").string(),
                                       dir.file("kelpra-events@0.service").string()});
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_EQ(run.both(), "");
}

TEST(SystemdUnits, AreHardenedAndWriteOnlyTheCollectorsDirectory) {
    SKIP_WITHOUT(KELPRA_SYSTEMD_ANALYZE);
    for (const std::string unit : {"kelpra-metrics.service", "kelpra-events@0.service"}) {
        ScratchDir dir;
        const std::string source =
            unit == "kelpra-metrics.service" ? "systemd/kelpra-metrics.service.in" : "systemd/kelpra-events@.service.in";
        const std::string text = shippedFile(source);
        dir.write(unit, text);
        // systemd's own exposure score, 10 for a unit with no hardening at all.
        const ProgramRun run = runProgram({KELPRA_SYSTEMD_ANALYZE, "security", "--offline=yes", "--no-pager",
                                           dir.file(unit).string()});
        std::smatch score;
        ASSERT_TRUE(std::regex_search(run.out, score, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
            << run.both();
        EXPECT_LE(std::stod(score[1]), 4.5) << unit << "\n" << run.out;
        EXPECT_NE(text.find("NoNewPrivileges=yes"), std::string::npos) << unit;
        EXPECT_NE(text.find("ProtectSystem=strict"), std::string::npos) << unit;
    }
    const std::string metrics = shippedFile("systemd/kelpra-metrics.service.in");
    EXPECT_NE(metrics.find("ReadWritePaths=/var/lib/prometheus/node-exporter\n"), std::string::npos);
    EXPECT_NE(metrics.find(" metrics --output /var/lib/prometheus/node-exporter/kelpra.prom\n"), std::string::npos);
}

// A main configuration with only what Nagios requires besides the shipped file: a time
// period, a contact, the generic-service template and the host the sample service runs on.
constexpr const char* kNagiosObjects = R"(
define timeperiod {
    timeperiod_name 24x7
    alias           always
    monday          00:00-24:00
    tuesday         00:00-24:00
    wednesday       00:00-24:00
    thursday        00:00-24:00
    friday          00:00-24:00
    saturday        00:00-24:00
    sunday          00:00-24:00
}
define command {
    command_name    notify_nobody
    command_line    /bin/true
}
define contact {
    contact_name                  admin
    service_notification_period   24x7
    host_notification_period      24x7
    service_notification_options  n
    host_notification_options     n
    service_notification_commands notify_nobody
    host_notification_commands    notify_nobody
}
define service {
    name                  generic-service
    register              0
    max_check_attempts    3
    check_interval        5
    retry_interval        1
    check_period          24x7
    notification_period   24x7
    notification_interval 0
    contacts              admin
}
define host {
    host_name             localhost
    address               127.0.0.1
    max_check_attempts    3
    check_period          24x7
    notification_period   24x7
    contacts              admin
}
)";

// Where a scratch directory that an engine reads as its own user goes: under TMPDIR (the build
// tree) when every folder above it lets others through, else /tmp, the one place these tests
// still write outside the build tree, since a clone in a private home folder is out of reach.
std::filesystem::path engineParent() {
    const std::filesystem::path base = std::filesystem::absolute(std::filesystem::temp_directory_path());
    for (std::filesystem::path p = base; p != p.parent_path(); p = p.parent_path()) {
        struct stat info {};
        if (stat(p.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return "/tmp";
    }
    return base;
}

// nagios4 -v on `objects` beside the shipped file.
ProgramRun verifyNagios(const ScratchDir& dir, const std::string& shipped) {
    // Nagios checks as its own user that it could write its results.
    const std::filesystem::path results = dir.file("results");
    std::filesystem::create_directory(results);
    chmod(dir.path().c_str(), 0755);
    chmod(results.c_str(), 0777);
    dir.write("objects.cfg", kNagiosObjects);
    dir.write("kelpra.cfg", shipped);
    const std::string p = dir.path().string();
    dir.write("nagios.cfg", "log_file=" + p + "/nagios.log\ncfg_file=" + p + "/objects.cfg\ncfg_file=" + p +
                                "/kelpra.cfg\ncheck_result_path=" + results.string() + "\nlock_file=" + p +
                                "/nagios.lock\ntemp_file=" + p + "/nagios.tmp\ntemp_path=" + results.string() + "\nstatus_file=" + p +
                                "/status.dat\nillegal_macro_output_chars=`~$&|'\"<>\n");
    return runProgram({KELPRA_NAGIOS, "-v", dir.file("nagios.cfg").string()});
}

TEST(NagiosObjects, PassThePreflightCheck) {
    SKIP_WITHOUT(KELPRA_NAGIOS);
    ScratchDir dir{engineParent()};
    const ProgramRun run = verifyNagios(dir, shippedFile("nagios/kelpra.cfg.in"));
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_NE(run.out.find("Total Warnings: 0\nTotal Errors:   0\n"), std::string::npos) << run.out;
    // The check does see the service's command: a misspelt one fails.
    ScratchDir broken{engineParent()};
    const ProgramRun bad =
        verifyNagios(broken, replaced(shippedFile("nagios/kelpra.cfg.in"), "check_command           check_kelpra!",
                                      "check_command           check_kelpro!"));
    EXPECT_NE(bad.status, 0) << bad.out;
}

// The sample service's command line, its arguments put in as Nagios does, run on the lab:
// the options and states it names are the check's own.
TEST(NagiosObjects, SampleServiceRunsTheCheck) {
    const std::string text = shippedFile("nagios/kelpra.cfg.in");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(text, line, std::regex("command_line +([^\n]+)\n")));
    std::smatch service;
    ASSERT_TRUE(std::regex_search(text, service, std::regex("check_command +check_kelpra!([^\n]+)\n")));
    std::vector<std::string> values;
    std::stringstream given(service[1].str());
    for (std::string value; std::getline(given, value, '!');) values.push_back(value);
    std::string command = line[1];
    for (size_t i = values.size(); i > 0; --i)
        command = replaced(command, "$ARG" + std::to_string(i) + "$", values[i - 1]);
    std::vector<std::string> argv;
    std::stringstream words(command);
    for (std::string word; words >> word;) argv.push_back(word);
    ASSERT_EQ(argv.front(), KELPRA_TOOL_PATH);
    const ProgramRun run = runProgram(argv);
    // The built-in lab: a resync, a SMART trip and a silent disk, each a warning.
    EXPECT_EQ(run.status, 1) << run.both();
    EXPECT_EQ(run.out.rfind("KELPRA WARNING - ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
}

// The options the Nagios command and the Icinga 2 CheckCommand give the check are the
// check's own: each is one its help lists.
TEST(MonitoringCommands, GiveOnlyOptionsTheCheckTakes) {
    const ProgramRun help = runProgram({KELPRA_TOOL_PATH, "check", "--help"});
    ASSERT_EQ(help.status, 0) << help.both();
    for (const std::string file : {"nagios/kelpra.cfg.in", "icinga2/kelpra.conf.in"}) {
        const std::string text = shippedFile(file);
        const std::regex option("(^|[ \"])(--[a-z]+)");
        std::set<std::string> options;
        for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) options.insert((*it)[2]);
        EXPECT_GE(options.size(), 6u) << file;
        for (const std::string& name : options)
            EXPECT_TRUE(std::regex_search(help.out, std::regex("(  |,)" + name + " ")))
                << file << " gives " << name << ", which kelpra check does not take";
    }
}

ProgramRun verifyIcinga(const ScratchDir& dir, const std::string& shipped) {
    // Icinga reads its configuration as its own user.
    chmod(dir.path().c_str(), 0755);
    dir.write("kelpra.conf", shipped);
    dir.write("icinga2.conf", "include <itl>\ninclude \"" + dir.file("kelpra.conf").string() +
                                  "\"\nobject Host \"localhost\" {\n  check_command = \"dummy\"\n"
                                  "  vars.kelpra = true\n  vars.kelpra_smart = \"critical\"\n}\n");
    return runProgram({KELPRA_ICINGA2, "daemon", "-C", "-c", dir.file("icinga2.conf").string()});
}

TEST(Icinga2Command, PassesTheConfigurationCheckAndAppliesItsService) {
    SKIP_WITHOUT(KELPRA_ICINGA2);
    ScratchDir dir{engineParent()};
    const ProgramRun run = verifyIcinga(dir, shippedFile("icinga2/kelpra.conf.in"));
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_NE(run.out.find("Instantiated 1 Service."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("warning/"), std::string::npos) << run.out;
    ScratchDir broken{engineParent()};
    const ProgramRun bad = verifyIcinga(
        broken, replaced(shippedFile("icinga2/kelpra.conf.in"), "check_command = \"kelpra\"", "check_command = \"kelpro\""));
    EXPECT_NE(bad.status, 0) << bad.out;
}

// `cmake --install` into a prefix other than the configured one: every installed file that
// names the tool names it under that prefix, and each passes its engine as installed.
TEST(InstalledIntegration, NamesTheToolAtTheInstallPrefixAndPassesItsEngines) {
    const std::filesystem::path prefix = std::filesystem::path(KELPRA_TEST_BINARY_DIR) / "installed-elsewhere";
    std::filesystem::remove_all(prefix);
    const ProgramRun install =
        runProgram({KELPRA_CMAKE, "--install", KELPRA_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(install.status, 0) << install.both();
    const std::filesystem::path share = prefix / "share/kelpra";
    const std::string tool = (prefix / "bin/kelpra").string();
    ASSERT_TRUE(std::filesystem::exists(tool));
    for (const char* file : {"systemd/kelpra-metrics.service", "systemd/kelpra-events@.service", "nagios/kelpra.cfg",
                             "icinga2/kelpra.conf"}) {
        const std::string text = readWhole(share / file);
        EXPECT_NE(text.find(tool), std::string::npos) << file << "\n" << text;
        EXPECT_EQ(text.find("@KELPRA_BINDIR@"), std::string::npos) << file;
        EXPECT_EQ(text.find("/usr/local/bin/kelpra"), std::string::npos) << file;
    }
    if (!std::string(KELPRA_SYSTEMD_ANALYZE).empty()) {
        // A template is verified as one of its instances.
        ScratchDir dir;
        std::filesystem::copy_file(share / "systemd/kelpra-events@.service", dir.file("kelpra-events@0.service"));
        const ProgramRun run = runProgram({KELPRA_SYSTEMD_ANALYZE, "verify", "--man=no",
                                           (share / "systemd/kelpra-metrics.service").string(),
                                           (share / "systemd/kelpra-metrics.timer").string(),
                                           dir.file("kelpra-events@0.service").string()});
        EXPECT_EQ(run.status, 0) << run.both();
        EXPECT_EQ(run.both(), "");
    }
    if (!std::string(KELPRA_NAGIOS).empty()) {
        ScratchDir dir{engineParent()};
        const ProgramRun run = verifyNagios(dir, readWhole(share / "nagios/kelpra.cfg"));
        EXPECT_EQ(run.status, 0) << run.both();
        EXPECT_NE(run.out.find("Total Warnings: 0\nTotal Errors:   0\n"), std::string::npos) << run.out;
    }
    if (!std::string(KELPRA_ICINGA2).empty()) {
        ScratchDir dir{engineParent()};
        const ProgramRun run = verifyIcinga(dir, readWhole(share / "icinga2/kelpra.conf"));
        EXPECT_EQ(run.status, 0) << run.both();
        EXPECT_NE(run.out.find("Instantiated 1 Service."), std::string::npos) << run.out;
    }
    std::filesystem::remove_all(prefix);
}

}  // namespace
}  // namespace kelpra::contrib::testing
