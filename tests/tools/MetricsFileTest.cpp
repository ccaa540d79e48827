// Replacing the metrics file: the whole new text or the old file, and no temporary left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/tools/RunTool.h"
#include "tools/monitor/MetricsFile.h"

namespace kelpra::tool {
namespace {

using testing::readWhole;
using testing::ScratchDir;

size_t entriesIn(const std::filesystem::path& dir) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
    return count;
}

TEST(MetricsFile, ReplacesTheTargetAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string target = dir.write("kelpra.prom", "old\n").string();
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(target, "new text\n", error)) << error;
    EXPECT_EQ(readWhole(target), "new text\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);

    // The collector runs as another user: the file gets the mode of a newly created file,
    // not the 0600 of a temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(MetricsFile, CreatesAMissingTarget) {
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(dir.file("fresh.prom").string(), "x 1\n", error)) << error;
    EXPECT_EQ(readWhole(dir.file("fresh.prom")), "x 1\n");
}

TEST(MetricsFile, AFailureNamesTheCauseAndKeepsTheOldFile) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(replaceFileAtomically(dir.file("missing/kelpra.prom").string(), "x 1\n", error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    // A directory in the target's place: the rename fails, the directory stays, no temporary.
    std::filesystem::create_directory(dir.file("taken.prom"));
    error.clear();
    EXPECT_FALSE(replaceFileAtomically(dir.file("taken.prom").string(), "x 1\n", error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken.prom")));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace kelpra::tool
