// The sessions of docs/tools.md, docs/monitoring.md and docs/rehearsal.md, run as written:
// every ```console block is a session whose "$ kelpra ..." lines are run against the built-in
// lab (or the examples/ topology they name), each compared with the lines after it, standard
// error and output as a terminal shows them. "[exit N]" gives a status other than 0; a line
// "..." stands for any lines. A document's sessions run one after another in a folder of
// their own, where examples/ is a copy of the project's; "$ export KELPRA_MACHINE=FILE" names the
// machine for the commands after it, and other "$ " lines (grep of a file a command wrote)
// run the program they name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

struct SessionCommand {
    int line = 0;  // in the document
    std::vector<std::string> args;  // the command line, program first
    std::vector<std::string> expected;
    int status = 0;
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

std::vector<SessionCommand> sessions(const std::string& doc) {
    std::vector<SessionCommand> commands;
    std::istringstream in(doc);
    std::string line;
    bool inside = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!inside) {
            inside = line == "```console";
            continue;
        }
        if (line == "```") {
            inside = false;
            continue;
        }
        if (line.rfind("$ ", 0) == 0) {
            SessionCommand command;
            command.line = number;
            command.args = words(line.substr(2));
            commands.push_back(command);
        } else if (!commands.empty() && line.rfind("[exit ", 0) == 0) {
            commands.back().status = std::stoi(line.substr(6));
        } else if (!commands.empty()) {
            commands.back().expected.push_back(line);
        }
    }
    return commands;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Whether `actual` is `expected`, with each "..." line standing for any number of lines.
bool matches(const std::vector<std::string>& expected, size_t e, const std::vector<std::string>& actual, size_t a) {
    if (e == expected.size())
        return a == actual.size();
    if (expected[e].find_first_not_of(' ') != std::string::npos &&
        expected[e].substr(expected[e].find_first_not_of(' ')) == "...") {
        for (size_t skip = a; skip <= actual.size(); ++skip) {
            if (matches(expected, e + 1, actual, skip))
                return true;
        }
        return false;
    }
    return a < actual.size() && expected[e] == actual[a] && matches(expected, e + 1, actual, a + 1);
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

class DocSessions : public ::testing::TestWithParam<const char*> {};

TEST_P(DocSessions, EverySessionRunsAsWritten) {
    const std::string doc = std::string("docs/") + GetParam();
    const std::vector<SessionCommand> commands = sessions(readWhole(KELPRA_DOCS_DIR "/" + std::string(GetParam())));
    ASSERT_GT(commands.size(), 5u);
    ScratchDir work;
    // A copy, not a link: a session that changes a lab keeping its state beside its topology
    // writes into the copy, never into the source tree.
    std::filesystem::copy(KELPRA_EXAMPLES_DIR, work.file("examples"), std::filesystem::copy_options::recursive);
    std::string machine;
    for (const SessionCommand& command : commands) {
        if (command.args.size() == 2 && command.args[0] == "export" &&
            command.args[1].rfind("KELPRA_MACHINE=", 0) == 0) {
            machine = command.args[1].substr(15);
            continue;
        }
        const ToolRun run = command.args[0] == "kelpra"
                                ? runTool({command.args.begin() + 1, command.args.end()}, machine, true, work.path())
                                : runProgram(command.args, machine, true, work.path());
        EXPECT_EQ(run.status, command.status) << doc << ":" << command.line;
        const std::vector<std::string> actual = lines(run.out);
        EXPECT_TRUE(matches(command.expected, 0, actual, 0)) << doc << ":" << command.line << "\nexpected:\n"
                                                             << joined(command.expected) << "actual:\n"
                                                             << run.out;
    }
}

// The tool's documentation, the monitoring subcommands' own, and the rehearsal playbook.
INSTANTIATE_TEST_SUITE_P(Docs, DocSessions, ::testing::Values("tools.md", "monitoring.md", "rehearsal.md"), [](const auto& testInfo) {
    const std::string name = testInfo.param;
    return name.substr(0, name.find('.'));
});

}  // namespace
}  // namespace kelpra::tool::testing
