#include <gtest/gtest.h>

#include <string>

#include "lib/Trace.h"
#include "tests/support/CapturedOutput.h"

namespace {

class TraceTest : public testing::Test {
protected:
    // The mask is global, so it is cleared to keep one test's setting out of the next.
    void TearDown() override { debugMask = 0; }

    template <typename F>
    static std::string stderrOf(F&& f) {
        kelpra::test::captureStderr();
        f();
        return kelpra::test::capturedStderr();
    }
};

TEST_F(TraceTest, WritesOnlyUnderItsBits) {
    debugMask = TraceBit::kConstruct;
    EXPECT_EQ(stderrOf([] { trace(TraceBit::kConstruct, "Constructing %s\n", "Adapter"); }), "Constructing Adapter\n");
    EXPECT_EQ(stderrOf([] { trace(TraceBit::kDestruct, "Destructing Adapter\n"); }), "");
    // The filter group answers to any of its four bits.
    debugMask = 0x0800;
    EXPECT_EQ(stderrOf([] { trace(TraceBit::kFilter, "FilterCollection::size\n"); }), "FilterCollection::size\n");
    EXPECT_EQ(stderrOf([] { trace(TraceBit::kRequest, "Input buffer\n"); }), "");
    debugMask = 0;
    EXPECT_EQ(stderrOf([] { traceAlways("IRSCSIChannel::setInitiatorID()\n"); }), "IRSCSIChannel::setInitiatorID()\n");
}

TEST_F(TraceTest, WordDumpShowsLittleEndianWords) {
    // The bytes '4', '.', '0', '0' are 34 2e 30 30, which read as a little-endian word gives
    // 30302e34. The ninth byte fills no whole word and is left out of the dump.
    const uint8_t bytes[] = {0x1c, 0, 0, 0, '4', '.', '0', '0', 0xAA};
    debugMask = TraceBit::kRequest;
    EXPECT_EQ(stderrOf([&] { traceWords(TraceBit::kRequest, bytes, sizeof bytes); }),
              " 0: 0000001c\n 4: 30302e34\n");
    debugMask = 0;
    EXPECT_EQ(stderrOf([&] { traceWords(TraceBit::kRequest, bytes, 8); }), "");
}

}  // namespace
