// The decode table and its documentation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/view/Codes.h"

namespace kelpra::tool {
namespace {

TEST(Codes, KnownValuesDecodeToTheirWordAndOthersShowTheirNumber) {
    EXPECT_EQ(decodeCode(CodeSet::kDeviceState, 133), "hot spare");
    EXPECT_EQ(decodeCode(CodeSet::kLogicalDriveState, 4), "degraded");
    EXPECT_EQ(decodeCode(CodeSet::kRaidLevel, 11), "RAID 1E");
    // The same number means different things in different sets.
    EXPECT_EQ(decodeCode(CodeSet::kWriteCache, 4), "on");
    EXPECT_EQ(decodeCode(CodeSet::kDeviceState, 4), "failed spare");
    EXPECT_EQ(decodeCode(CodeSet::kRaidLevel, 5), "unknown (5)");
    EXPECT_EQ(decodeCode(CodeSet::kDeviceState, -1), "unknown (-1)");
    EXPECT_EQ(findCode(CodeSet::kEventCode, 0x03), nullptr);
    // The sets of a device's answer are written as SCSI writes them.
    EXPECT_EQ(decodeCode(CodeSet::kAdditionalSense, 0x2600), "invalid field in parameter list");
    EXPECT_EQ(decodeCode(CodeSet::kAdditionalSense, 0x2601), "unknown (0x26/0x01)");
    EXPECT_EQ(decodeCode(CodeSet::kSenseKey, 0xC), "unknown (0xc)");
    EXPECT_EQ(decodeBits(CodeSet::kScsiState, 0x09), (std::vector<std::string>{"sense valid", "terminated"}));
    EXPECT_EQ(decodeBits(CodeSet::kScsiState, 0x80), (std::vector<std::string>{"unknown (0x80)"}));
    // A Windows error by its number, name and text; one the table does not know by its number.
    EXPECT_EQ(windowsErrorText(31), "Windows error 31 (ERROR_GEN_FAILURE: a device attached to the system is not functioning)");
    EXPECT_EQ(windowsErrorText(12345), "Windows error 12345");
}

TEST(Codes, NoSetHoldsAValueTwice) {
    const auto table = codeTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Starting at i + 1 compares each pair once and keeps an entry from matching itself.
        for (size_t j = i + 1; j < table.size(); ++j)
            EXPECT_FALSE(table[i].set == table[j].set && table[i].value == table[j].value) << table[i].name;
    }
}

// docs/codes.md lists the table: each set under its title, each entry as a row.
TEST(Codes, TheDocumentationListsEveryEntryUnderItsSet) {
    std::ifstream in(KELPRA_DOCS_DIR "/codes.md");
    ASSERT_TRUE(in) << "docs/codes.md";
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string doc = whole.str();
    for (const CodeEntry& entry : codeTable()) {
        std::string title(codeSetTitle(entry.set));
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        // The line end in the search keeps a title from matching a longer heading that starts with
        // it.
        const size_t heading = doc.find("## " + title + "\n");
        ASSERT_NE(heading, std::string::npos) << title;
        // Under the last heading this is npos, the largest size_t, so the row's position still
        // compares as below it.
        const size_t next = doc.find("\n## ", heading + 3);
        const std::string row = "| " + codeValueText(entry.set, entry.value) + " | " + entry.name + " | " + entry.meaning + " |";
        const size_t found = doc.find(row, heading);
        EXPECT_TRUE(found != std::string::npos && found < next) << title << ": " << row;
    }
}

}  // namespace
}  // namespace kelpra::tool
