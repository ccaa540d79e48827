// The bash completion script the build makes from the tool's own command line, asked by
// bash itself: compgen through the script's completion function, as bash runs it on Tab.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/contrib/RunProgram.h"

namespace kelpra::contrib::testing {
namespace {

// What the completion offers for `line`, the cursor at its end, in a directory holding the
// files `files`; one word a line, sorted.
std::vector<std::string> complete(const std::string& line, const std::vector<std::string>& files = {}) {
    ScratchDir dir;
    // Only the names matter to file completion, so the files are empty.
    for (const std::string& file : files) dir.write(file, "");
    // Sets up by hand the two variables bash fills on Tab. `read` drops a trailing blank, so a
    // line ending in a space gets an empty last word: "kelpra check --smart " gives four words and
    // COMP_CWORD 3, while "kelpra ev" gives two and COMP_CWORD 1. The `true` keeps the && chain
    // going when the line has no trailing space.
    const std::string script =
        "cd '" + dir.path().string() + "' && source '" KELPRA_COMPLETION_SCRIPT "' && " +
        "read -ra COMP_WORDS <<< \"$LINE\" && { [[ $LINE == *' ' ]] && COMP_WORDS+=(''); true; } && "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _kelpra && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    // The line travels in the environment, so its characters need no quoting inside the script;
    // the two flags keep startup files from changing the result.
    const ProgramRun run = runProgram({KELPRA_BASH, "--norc", "--noprofile", "-c", script}, {"LINE=" + line});
    EXPECT_EQ(run.status, 0) << run.both();
    EXPECT_EQ(run.err, "");
    std::vector<std::string> words;
    std::stringstream lines(run.out);
    for (std::string word; std::getline(lines, word);) {
        // With no candidates printf still prints one blank line; dropping it makes "nothing
        // offered" an empty list.
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

using Words = std::vector<std::string>;

TEST(BashCompletion, OffersEverySubcommandTheHelpLists) {
    // Must come before `complete`, which would otherwise try to start a program with an empty
    // path.
    if (std::string(KELPRA_BASH).empty())
        GTEST_SKIP() << "bash was not found when the build was configured";
    const ProgramRun help = runProgram({KELPRA_TOOL_PATH, "--help"});
    std::set<std::string> listed;
    // Without the heading, find gives npos and substr throws, which fails the test.
    const std::string subcommands = help.out.substr(help.out.find("Subcommands:\n"));
    // Exactly two spaces before the name, so deeper-indented lines are not taken for subcommands.
    const std::regex row("\n  ([a-z-]+) ");
    for (std::sregex_iterator it(subcommands.begin(), subcommands.end(), row), end; it != end; ++it)
        listed.insert((*it)[1]);
    // Guards the comparison below: if the pattern matched nothing, two empty sets would be equal.
    ASSERT_GT(listed.size(), 20u);
    const Words offered = complete("kelpra ");
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), listed);
}

struct CompletionCase {
    std::string line;
    // The whole answer, in the order `sort` prints it; a missing, extra or misplaced word fails
    // the case.
    Words offered;
};

class BashCompletionOf : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletionOf, OffersWhatTheCommandLineTakesThere) {
    if (std::string(KELPRA_BASH).empty())
        GTEST_SKIP() << "bash was not found when the build was configured";
    // "other" shares no prefix with the lab files, so the file cases also show that names are
    // filtered.
    EXPECT_EQ(complete(GetParam().line, {"lab.json", "lab.state.json", "other"}), GetParam().offered)
        << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BashCompletionOf,
    ::testing::Values(CompletionCase{"kelpra ev", {"events"}},
                      CompletionCase{"kelpra de", {"delete-all-arrays", "delete-array", "delete-logical-drive"}},
                      CompletionCase{"kelpra --j", {"--json"}},
                      CompletionCase{"kelpra events --f", {"--follow", "--from-start"}},
                      CompletionCase{"kelpra events 0 --follow --pro", {"--program", "--program-timeout"}},
                      CompletionCase{"kelpra check --smart ", {"critical", "ok", "unknown", "warning"}},
                      CompletionCase{"kelpra check --smart c", {"critical"}},
                      CompletionCase{"kelpra create 0 --level ", {"1", "11", "1e"}},
                      CompletionCase{"kelpra --machine la", {"lab.json", "lab.state.json"}},
                      CompletionCase{"kelpra metrics --output o", {"other"}},
                      CompletionCase{"kelpra lab init new.json --from la", {"lab.json", "lab.state.json"}},
                      // An option's value is not taken for a subcommand.
                      CompletionCase{"kelpra --machine lab.json lab fa", {"fail", "fault"}},
                      CompletionCase{"kelpra --machine lab.json lab fault ", {"add", "clear", "list"}},
                      CompletionCase{"kelpra lab clock ", {"advance"}},
                      CompletionCase{"kelpra lab insert 0:0:5 --s", {"--serial", "--size"}},
                      // The hidden subcommand stays hidden.
                      CompletionCase{"kelpra comp", {}},
                      // An argument that takes one of a set.
                      CompletionCase{"kelpra set-state 0:0:3 ", {"fail", "hotspare", "online", "release", "remove"}},
                      CompletionCase{"kelpra write-cache 0:0:3 o", {"off", "on"}},
                      CompletionCase{"kelpra identify 0 ", {"off", "on"}},
                      CompletionCase{"kelpra attendance 0 ", {"attended", "unattended"}}));

// Addresses come from the machine the line names, as status lists them, of the kinds the
// argument or option takes. bash parts words at a colon: what comes after the last one typed
// is offered.
TEST(BashCompletion, OffersTheMachinesAddressesOfTheKindTaken) {
    if (std::string(KELPRA_BASH).empty())
        GTEST_SKIP() << "bash was not found when the build was configured";
    const std::string tool = KELPRA_TOOL_PATH;
    const std::string quirks = std::string(KELPRA_EXAMPLES_DIR) + "/quirks-and-faults.json";
    const struct {
        std::string line;
        Words offered;
    } cases[] = {
        // The built-in lab: controller 1's devices, its arrays, what check may leave out.
        {tool + " set-state 1:0:", {"0", "1", "2", "3", "4", "6", "9"}},
        {tool + " delete-array ", {"0/0", "1/0"}},
        {tool + " progress 1", {"1", "1/0/0"}},
        {tool + " check --exclude 0/", {"0/0", "0/0/0"}},
        {tool + " lab fail 0:0:", {"0", "1", "2", "3", "4", "5", "8"}},
        {tool + " create 0 --level 1 --size max 0:0:3 0:0:", {"0", "1", "2", "3", "4", "5", "8"}},
        // Another machine named on the line; a target under two units is one address.
        {tool + " --machine " + quirks + " show 1:0:1", {"1", "10", "11"}},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(c.line), c.offered) << c.line;
}

}  // namespace
}  // namespace kelpra::contrib::testing
