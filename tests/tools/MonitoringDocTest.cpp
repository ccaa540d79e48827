// The sessions of docs/monitoring.md, run as they are written: each "$ kelpra ..." line of a
// code block is run, and what it printed (standard output, then standard error) must be the
// lines that follow it, up to the next command; "[exit N]" gives a status other than 0, and a
// line "..." stands for any number of lines.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/tools/RunTool.h"

namespace kelpra::tool::testing {
namespace {

struct Session {
    std::string command;  // after "$ "
    std::vector<std::string> expected;
    int status = 0;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<Session> sessionsOf(const std::string& markdown) {
    std::vector<Session> sessions;
    bool inBlock = false;
    bool inSession = false;
    for (const std::string& line : linesOf(markdown)) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
            inSession = false;
            continue;
        }
        if (!inBlock)
            continue;
        if (line.rfind("$ kelpra ", 0) == 0) {
            sessions.push_back(Session{line.substr(2), {}, 0});
            inSession = true;
        } else if (inSession && line.rfind("[exit ", 0) == 0) {
            sessions.back().status = std::stoi(line.substr(6));
        } else if (inSession) {
            sessions.back().expected.push_back(line);
        }
    }
    return sessions;
}

// The words of a command line; no quoting is used in the documentation.
std::vector<std::string> argumentsOf(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    std::string word;
    in >> word;  // kelpra
    while (in >> word)
        words.push_back(word.rfind("examples/", 0) == 0 ? std::string(KELPRA_EXAMPLES_DIR) + word.substr(8) : word);
    return words;
}

// The lab's resync moves with the clock; its figures are compared as figures.
std::string withoutResyncFigures(std::string line) {
    line = std::regex_replace(line, std::regex("resyncing [0-9]+%"), "resyncing N%");
    line = std::regex_replace(line, std::regex("(resync_[0-9/]+)=[0-9]+%"), "$1=N%");
    return std::regex_replace(line, std::regex("(resync_ratio\\{[^}]*\\}) 0\\.[0-9]+$"), "$1 R");
}

// Whether `actual` is `expected` with each "..." standing for any run of lines.
bool matches(const std::vector<std::string>& expected, size_t e, const std::vector<std::string>& actual, size_t a) {
    if (e == expected.size())
        return a == actual.size();
    if (expected[e] == "...") {
        for (size_t skip = a; skip <= actual.size(); ++skip) {
            if (matches(expected, e + 1, actual, skip))
                return true;
        }
        return false;
    }
    return a < actual.size() && withoutResyncFigures(expected[e]) == withoutResyncFigures(actual[a]) &&
           matches(expected, e + 1, actual, a + 1);
}

TEST(MonitoringDoc, SessionsPrintWhatTheDocumentShows) {
    const std::vector<Session> sessions = sessionsOf(readWhole(KELPRA_MONITORING_DOC));
    ASSERT_GE(sessions.size(), 7u);
    for (const Session& session : sessions) {
        SCOPED_TRACE(session.command);
        const ToolRun run = runTool(argumentsOf(session.command));
        EXPECT_EQ(run.status, session.status);
        const std::vector<std::string> actual = linesOf(run.out + run.err);
        std::string shown;
        for (const std::string& line : actual) shown += line + "\n";
        EXPECT_TRUE(matches(session.expected, 0, actual, 0)) << shown;
    }
}

}  // namespace
}  // namespace kelpra::tool::testing
