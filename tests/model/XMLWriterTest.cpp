/*
 * Checks the text that XMLBufferWriter leaves in a caller's malloc'd buffer: the form of each
 * value type, escaping, and growth. Many tests pass a lambda to written(), which owns the buffer,
 * ends the writer's life and copies the result; others hold the buffer themselves to look at it
 * during or between writers. The pointer is handed over by address because growth may replace the
 * block.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "model/XMLBufferWriter.h"
#include "tests/model/ModelFixtures.h"

namespace model_test {
namespace {

// Runs `write` on a writer over a fresh caller buffer and answers the caller's text.
std::string written(const std::function<void(XMLWriter&)>& write) {
    // Comes from malloc because the block is released with free at the end. Its one byte is
    // uninitialised, so an empty result depends on the writer's constructor storing a terminator.
    char* buffer = static_cast<char*>(std::malloc(1));
    {
        XMLBufferWriter writer(&buffer);
        write(writer);
    }
    std::string text(buffer);
    std::free(buffer);
    return text;
}

// A flag byte other than 0 or 1 can only come from raw memory; the sanitizer's bool check
// is off here so that such a byte reaches the writer.
#if defined(__GNUC__)
__attribute__((no_sanitize("bool")))
#endif
void addRawBool(XMLWriter& writer, const char* name, unsigned char byte) {
    bool flag;
    // Copying the byte keeps a value such as 2 as it is; a conversion to bool would turn it into
    // true.
    std::memcpy(&flag, &byte, 1);
    writer.addAttribute(name, flag);
}

struct FormCase {
    const char* label;
    std::function<void(XMLWriter&)> write;
    const char* expected;
};

class AttributeFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(AttributeFormTest, WritesTheValueInItsForm) { EXPECT_EQ(written(GetParam().write), GetParam().expected); }

// Unsigned values print as signed 32-bit numbers: 2147483648 gives -2147483648, and 4294967295
// gives -1 for unsigned int and unsigned long alike. The unsigned short 65535 stays positive.
// Floating-point values get six decimals, and a bool byte of 2 counts as false.
INSTANTIATE_TEST_SUITE_P(
    EveryType, AttributeFormTest,
    testing::Values(
        FormCase{"int", [](XMLWriter& w) { w.addAttribute("size", -1); }, " size =\"-1\""},
        FormCase{"unsignedAllOnes", [](XMLWriter& w) { w.addAttribute("size", 4294967295u); }, " size =\"-1\""},
        FormCase{"unsignedHigh", [](XMLWriter& w) { w.addAttribute("size", 2147483648u); }, " size =\"-2147483648\""},
        FormCase{"long", [](XMLWriter& w) { w.addAttribute("size", -7L); }, " size =\"-7\""},
        FormCase{"unsignedLong", [](XMLWriter& w) { w.addAttribute("size", 4294967295UL); }, " size =\"-1\""},
        FormCase{"short", [](XMLWriter& w) { w.addAttribute("n", static_cast<short>(-5)); }, " n =\"-5\""},
        FormCase{"unsignedShort", [](XMLWriter& w) { w.addAttribute("n", static_cast<unsigned short>(65535)); },
                 " n =\"65535\""},
        FormCase{"char", [](XMLWriter& w) { w.addAttribute("c", 'x'); }, " c =\"x\""},
        FormCase{"unsignedChar", [](XMLWriter& w) { w.addAttribute("c", static_cast<unsigned char>('A')); },
                 " c =\"A\""},
        FormCase{"double", [](XMLWriter& w) { w.addAttribute("d", 1.5); }, " d =\"1.500000\""},
        FormCase{"float", [](XMLWriter& w) { w.addAttribute("d", 0.25f); }, " d =\"0.250000\""},
        FormCase{"boolTrue", [](XMLWriter& w) { w.addAttribute("b", true); }, " b =\"true\""},
        FormCase{"boolFalse", [](XMLWriter& w) { w.addAttribute("b", false); }, " b =\"false\""},
        FormCase{"boolByteTwo", [](XMLWriter& w) { addRawBool(w, "b", 2); }, " b =\"false\""},
        FormCase{"emptyText", [](XMLWriter& w) { w.addAttribute("t", ""); }, " t =\"\""},
        FormCase{"twoInARow",
                 [](XMLWriter& w) {
                     w.addAttribute("a", 1);
                     w.addAttribute("b", "x");
                 },
                 " a =\"1\" b =\"x\""}),
    [](const testing::TestParamInfo<FormCase>& param) { return param.param.label; });

// Escaping: what each form makes of text that XML cannot carry as it stands.
struct EscapeCase {
    const char* label;
    std::string value;
    bool sevenBit;  // through the char* form
    const char* expected;
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, KeepsTheDocumentWellFormed) {
    // A private copy, because the char* overload rewrites its argument and the parameter is const.
    std::string value = GetParam().value;
    const std::string text = written([&](XMLWriter& w) {
        // Constness picks the overload: data() on a non-const string is char* and takes the
        // seven-bit form, while the cast to const char* takes the form that keeps UTF-8.
        if (GetParam().sevenBit)
            w.addAttribute("v", value.data());
        else
            w.addAttribute("v", static_cast<const char*>(value.c_str()));
    });
    EXPECT_EQ(text, std::string(" v =\"") + GetParam().expected + "\"");
}

// Bytes that do not form valid UTF-8 give one question mark each: two for the overlong pair, three
// for the surrogate. EF BF BE is well formed but encodes U+FFFE, which XML excludes, so its three
// bytes give a single mark. In the seven-bit rows folding comes before escaping: 0xA2 becomes
// 0x22, a quote, and then an entity.
INSTANTIATE_TEST_SUITE_P(Values, EscapeTest,
                         testing::Values(EscapeCase{"markup", "a\"b<c>&d'", false, "a&quot;b&lt;c&gt;&amp;d'"},
                                         EscapeCase{"whitespace", "a\tb\nc\rd", false, "a&#9;b&#10;c&#13;d"},
                                         EscapeCase{"controls", "\x01x\x1f\x7f", false, "?x?\x7f"},
                                         EscapeCase{"loneLatin1", "Ren\xE9", false, "Ren?"},
                                         EscapeCase{"utf8", "Ren\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", false,
                                                    "Ren\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                                         EscapeCase{"overlong", "\xC0\xAF", false, "??"},
                                         EscapeCase{"surrogate", "\xED\xA0\x80", false, "???"},
                                         EscapeCase{"truncated", "ab\xE2\x82", false, "ab??"},
                                         EscapeCase{"aboveUnicode", "\xF4\x90\x80\x80", false, "????"},
                                         EscapeCase{"nonCharacter", "x\xEF\xBF\xBEy", false, "x?y"},
                                         EscapeCase{"sevenBitQuote", "\xA2\xBC", true, "&quot;&lt;"},
                                         EscapeCase{"sevenBitControl", "A\x81Z", true, "A?Z"},
                                         EscapeCase{"sevenBitPlain", "\xC8\xE9", true, "Hi"}),
                         [](const testing::TestParamInfo<EscapeCase>& param) { return param.param.label; });

// A single char has no neighbours to complete a UTF-8 sequence, so 0xE9 becomes a question mark; a
// zero is replaced too instead of ending the text.
TEST(XMLBufferWriterTest, CharFormEscapesToo) {
    EXPECT_EQ(written([](XMLWriter& w) { w.addAttribute("c", '<'); }), " c =\"&lt;\"");
    EXPECT_EQ(written([](XMLWriter& w) { w.addAttribute("c", '\0'); }), " c =\"?\"");
    EXPECT_EQ(written([](XMLWriter& w) { w.addAttribute("c", static_cast<unsigned char>(0xE9)); }), " c =\"?\"");
}

TEST(XMLBufferWriterTest, SevenBitFormChangesTheCallersText) {
    char text[] = "\xE9t\xC8";
    EXPECT_EQ(written([&](XMLWriter& w) { w.addAttribute("v", text); }), " v =\"itH\"");
    EXPECT_STREQ(text, "itH");
    // A byte 0x80 turns into the zero that now ends the text.
    char cut[] =
        "AB\x80"
        "CD";
    // The literal is in two parts because C and D are hex digits and would otherwise join the
    // escape before them.
    EXPECT_EQ(written([&](XMLWriter& w) { w.addAttribute("v", cut); }), " v =\"AB\"");
    EXPECT_STREQ(cut, "AB");
    // The bytes after the new terminator remain in the array.
    EXPECT_EQ(cut[3], 'C');
}

TEST(XMLBufferWriterTest, StartsEmptyOnAnyBuffer) {
    char* buffer = static_cast<char*>(std::malloc(4));
    std::memcpy(buffer, "abc", 4);
    { XMLBufferWriter writer(&buffer); }
    EXPECT_EQ(buffer[0], '\0');
    {
        XMLBufferWriter writer(&buffer);
        writer.addAttribute("a", 1);
    }
    // A second writer on the same pointer starts afresh.
    {
        XMLBufferWriter writer(&buffer);
        writer.addAttribute("b", 2);
    }
    EXPECT_STREQ(buffer, " b =\"2\"");
    std::free(buffer);
}

// Reads the caller's pointer in the middle of a rendering.
class Probe : public RaidObject {
public:
    // Keeps the address of the caller's pointer, not its value, so that a block replaced during
    // growth is still found.
    explicit Probe(char** observedBuffer) : observed(observedBuffer) {}
    void writeAttributes(XMLWriter& writer) override {
        writer.addAttribute("first", 1);
        // At this point the start tag is still open; its closing slash and bracket follow once
        // writeAttributes has returned. The copy into seen needs the buffer to be terminated
        // already.
        seen = *observed;
    }
    const char* getElementName() const override { return "Probe"; }

    std::string seen;

private:
    char** observed;
};

TEST(XMLBufferWriterTest, CallersPointerHoldsTheTextAfterEveryAppend) {
    char* buffer = static_cast<char*>(std::malloc(1));
    Probe probe(&buffer);
    XMLBufferWriter writer(&buffer);
    writer.writeElement(&probe);
    EXPECT_EQ(probe.seen, "<Probe first =\"1\"");
    EXPECT_STREQ(buffer, "<Probe first =\"1\"/>\n");
    EXPECT_EQ(writer.length(), std::strlen(buffer));
    EXPECT_FALSE(writer.allocationFailed());
    std::free(buffer);
}

TEST(XMLBufferWriterTest, LongAttributesAreNeitherCutNorOverflowed) {
    const std::string value(300, 'v');
    const std::string name(100, 'n');
    EXPECT_EQ(written([&](XMLWriter& w) { w.addAttribute(name.c_str(), value.c_str()); }),
              " " + name + " =\"" + value + "\"");
    // Printing 1e300 with %f takes 301 digits, a point and six decimals, 308 characters in all,
    // which fits in 400.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%f", 1e300);
    EXPECT_EQ(written([](XMLWriter& w) { w.addAttribute("d", 1e300); }), std::string(" d =\"") + digits + "\"");
}

TEST(XMLBufferWriterTest, ManyAppendsGrowTheBuffer) {
    std::string expected;
    // Text and expectation grow in the same loop. The 5000 attributes add up to 48890 characters
    // from a one-byte start, so the block has to be enlarged along the way with the earlier text
    // preserved.
    const std::string text = written([&](XMLWriter& w) {
        for (int i = 0; i < 5000; ++i) {
            w.addAttribute("i", i);
            expected += " i =\"" + std::to_string(i) + "\"";
        }
    });
    EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace model_test
