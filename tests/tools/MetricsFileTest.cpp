// Replacing the metrics file: the whole new text or the old file, and no temporary left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>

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

// A second writer of one file waits for the first, and gives up when the limit passes rather
// than waiting for ever on one that hangs.
TEST(MetricsFile, TheLockWaitGivesUpAfterItsLimit) {
    ScratchDir dir;
    const std::string target = dir.file("kelpra.prom").string();
    std::optional<MetricsFileLock> first(std::in_place, target);
    ASSERT_TRUE(first->held()) << first->error();

    const MetricsFileLock refused(target, std::chrono::milliseconds(50));
    EXPECT_FALSE(refused.held());
    EXPECT_EQ(refused.error(),
              "another writer has held " + dir.file(".kelpra.prom.lock").string() +
                  " for more than 50 ms; nothing was written");

    first.reset();
    const MetricsFileLock next(target, std::chrono::milliseconds(50));
    EXPECT_TRUE(next.held()) << next.error();
}

}  // namespace
}  // namespace kelpra::tool
