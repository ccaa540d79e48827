/*
 * Builds trees of controller objects, renders them to text and checks the XML. A table pins the
 * exact text of single elements, a populated tree is searched piece by piece, and a last test
 * parses the rendering back with libxml2, so that escaping is judged by a real parser. Each test
 * builds its own objects and shares no state with the others. Nodes taken from a parsed document
 * belong to it, so they are read while its XmlDoc is still in scope.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "model/SpannedArray.h"
#include "tests/model/ModelFixtures.h"

namespace model_test {
namespace {

struct ElementCase {
    const char* label;
    std::function<RaidObject*()> make;
    const char* expected;
};

class ElementTest : public testing::TestWithParam<ElementCase> {};

// The comparison covers the whole text, so attribute order, the space before each equals sign and
// the final newline are all fixed; reordering attributes in a class breaks its row.
TEST_P(ElementTest, RendersItsAttributesInOrder) {
    Tree object(GetParam().make());
    EXPECT_EQ(render(object.get()), GetParam().expected);
}

// A row's label becomes part of the test name, so labels must be unique and made of letters,
// digits or underscores. BasicArray and SpannedArray share the tag Array and differ in
// nestedLevel, 1 against 2.
INSTANTIATE_TEST_SUITE_P(
    EveryElement, ElementTest,
    testing::Values(
        ElementCase{"RaidObject", [] { return new RaidObject(); }, "<RaidObject/>\n"},
        ElementCase{"System", [] { return new System(); }, "<System/>\n"},
        ElementCase{"AdapterFeatures", [] { return new AdapterFeatures(); }, "<AdapterFeatures/>\n"},
        ElementCase{"Config", [] { return new Config(0); }, "<Config configID =\"0\"/>\n"},
        ElementCase{"Controller", [] { return makeAdapter(0); },
                    "<Controller controllerID =\"0\" controllerType =\"48\" controllerStatus =\"0\""
                    " biosVersion =\"1.00.00.00\" firmwareVersion =\"1.02.03.04\" driverVersion =\"1.0\""
                    " physicalSlot =\"255\" unattended =\"true\" maxLogicalDrives =\"2\" maxArrays =\"2\""
                    " maxSpannedArrays =\"0\" maxChannels =\"1\" maxID =\"15\" maxDevicesPerArray =\"2\""
                    " maxControllers =\"4\"/>\n"},
        ElementCase{"Channel", [] { return new Channel(nullptr, 3); }, "<Channel channelID =\"3\"/>\n"},
        ElementCase{"SCSIChannel", [] { return new SCSIChannel(nullptr, 0, 7, 160); },
                    "<Channel channelID =\"0\" type =\"scsi\" initiatorID =\"7\" transferSpeed =\"160\"/>\n"},
        ElementCase{"HardDrive",
                    [] {
                        // The size is passed as unsigned but comes out signed: 4294967295 has all
                        // 32 bits set and renders as -1. Size precedes state in the arguments and
                        // follows it in the text.
                        return new HardDrive(nullptr, nullptr, 2, 4294967295u, 137, "VEND", "MODEL", "SN01", "0001",
                                             true, 1, true, false, true, "FRU9");
                    },
                    "<HardDrive deviceID =\"2\" deviceType =\"0\" vendor =\"VEND\" model =\"MODEL\""
                    " serialNumber =\"SN01\" firmwareLevel =\"0001\" fruNumber =\"FRU9\" state =\"137\""
                    " size =\"-1\" pfaError =\"true\" writeCacheEnable =\"1\" writeCacheEnableSupported =\"true\""
                    " selfTestSupported =\"false\" OSPartition =\"true\"/>\n"},
        ElementCase{"TapeDrive", [] { return new TapeDrive(nullptr, nullptr, 3, "TV", "TM", "TS", "TF", ""); },
                    "<TapeDrive deviceID =\"3\" deviceType =\"1\" vendor =\"TV\" model =\"TM\" serialNumber =\"TS\""
                    " firmwareLevel =\"TF\" fruNumber =\"\" state =\"0\"/>\n"},
        ElementCase{"Enclosure", [] { return new Enclosure(nullptr, nullptr, 6, "EV", "EM", "ES", "EF", 1, "R"); },
                    "<Enclosure deviceID =\"6\" deviceType =\"3\" vendor =\"EV\" model =\"EM\" serialNumber =\"ES\""
                    " firmwareLevel =\"EF\" fruNumber =\"R\" state =\"1\" safteDataValid =\"false\"/>\n"},
        ElementCase{"BasicArray", [] { return new BasicArray(nullptr, 0, 4096, 12); },
                    "<Array arrayID =\"0\" size =\"4096\" freeSpace =\"12\" nestedLevel =\"1\" stripeSize =\"0\"/>\n"},
        ElementCase{"SpannedArray", [] { return new SpannedArray(nullptr, 1, 8, 0); },
                    "<Array arrayID =\"1\" size =\"8\" freeSpace =\"0\" nestedLevel =\"2\" stripeSize =\"0\"/>\n"},
        ElementCase{"LogicalDrive",
                    [] { return new BasicLogicalDrive(nullptr, nullptr, 0, 4, 11, 2048, 1024, false, 2, true); },
                    "<LogicalDrive logicalDriveID =\"0\" state =\"4\" raidLevel =\"11\" dataSpace =\"2048\""
                    " paritySpace =\"1024\" blockedAccess =\"false\" writeCacheMode =\"2\""
                    " lastDriveInArray =\"true\"/>\n"},
        ElementCase{"Chunk", [] { return new Chunk(0, 2, 0, 2048, 0); },
                    "<Chunk channelID =\"0\" deviceID =\"2\" startSector =\"0\" numSectors =\"2048\""
                    " reserved =\"0\"/>\n"},
        ElementCase{"SystemWithConfig",
                    [] {
                        // With a child present the element no longer closes itself: the child
                        // follows on its own line and an end tag comes after it.
                        auto* system = new System();
                        system->addChild(new Config(0));
                        return system;
                    },
                    "<System>\n<Config configID =\"0\"/>\n</System>\n"}),
    [](const testing::TestParamInfo<ElementCase>& param) { return param.param.label; });

// Each piece is looked up from where the previous one ended, so the pieces must appear in this
// order, while attributes between them may vary. Pieces that start with the close of the preceding
// tag also fix the nesting: a slash there means the element before had no children.
TEST(DocumentTest, ChildrenFollowInChildOrderAndEndTagsRepeatTheName) {
    Tree system(new System());
    addController(system.get(), 0, 0);
    const std::string text = render(system.get());
    const char* order[] = {"<System>\n<Controller controllerID =\"0\"",
                           ">\n<Channel channelID =\"0\"",
                           ">\n<HardDrive deviceID =\"2\"",
                           "/>\n<TapeDrive deviceID =\"3\"",
                           "/>\n<HardDrive deviceID =\"5\"",
                           "/>\n<Enclosure deviceID =\"6\"",
                           "/>\n</Channel>\n<AdapterFeatures/>\n<Config configID =\"0\">\n<Array arrayID =\"0\"",
                           ">\n<LogicalDrive logicalDriveID =\"0\"",
                           ">\n<Chunk channelID =\"0\" deviceID =\"2\"",
                           "/>\n<Chunk channelID =\"0\" deviceID =\"5\"",
                           "/>\n</LogicalDrive>\n</Array>\n</Config>\n</Controller>\n</System>\n"};
    std::size_t at = 0;
    for (const char* piece : order) {
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + std::strlen(piece);
    }
    // Ending exactly at the end of the text proves that nothing follows the closing System tag.
    EXPECT_EQ(at, text.size());
}

// Clearing the top bit maps 0xC8 to 0x48, H, and 0xE9 to 0x69, i. The getters are read after
// render, so they confirm that the object's stored text has changed too, not just the output.
TEST(DocumentTest, DeviceTextsLoseTheirTopBitInPlace) {
    HardDrive disk(nullptr, nullptr, 1, 0, 129, "\xC8P", "M\xE9", "S", "F", false, 0, false, false, false, "");
    EXPECT_NE(render(&disk).find(" vendor =\"HP\" model =\"Mi\""), std::string::npos);
    EXPECT_STREQ(disk.getVendor(), "HP");
    EXPECT_STREQ(disk.getModel(), "Mi");
}

// libxml2 reads the document back.
struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// The name config.xml is a label for the document; no file is opened. Recovery mode is not
// requested, so malformed input yields null, and the caller reports the text.
XmlDoc parse(const std::string& text) {
    return XmlDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "config.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// xmlGetProp returns an allocated copy that must go back through xmlFree, hence the copy into a
// std::string first. The marker for a missing attribute keeps it distinct from one that is present
// but empty.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr)
        return "<absent>";
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// The rendering puts newlines between tags and libxml2 keeps them as text nodes, so a first child
// need not be an element. The search includes the given node and answers null when it finds none,
// also for a null input.
xmlNode* firstElement(xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            return node;
    }
    return nullptr;
}

// An XML parser turns literal tabs and line breaks in an attribute into spaces, so the markup text
// can only survive the round trip if the writer emits them as character references.
TEST(DocumentTest, HostileTextsStillParseAndRoundTrip) {
    const std::string markup = "Q\"u<o>t&e' \t\n\r end";
    const std::string utf8 = "Ren\xC3\xA9 \xE2\x82\xAC";
    std::string everyByte;
    // Starts at 1 because a zero byte would end the text taken through c_str().
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);

    Tree system(new System());
    auto* adapter =
        new Adapter(48, 0, 0, markup.c_str(), utf8.c_str(), everyByte.c_str(), 255, false, 2, 2, 0, 1, 15, 2, 4);
    system->addChild(adapter);
    auto* channel = new SCSIChannel(adapter, 0, 7, 160);
    adapter->addChild(channel);
    channel->addChild(new HardDrive(adapter, channel, 0, 1, 129, markup.c_str(), everyByte.c_str(), "<&>", "\x01\x02",
                                    false, 0, false, false, false, "\"\""));

    const std::string text = render(system.get());
    XmlDoc doc = parse(text);
    ASSERT_TRUE(doc) << text;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    ASSERT_STREQ(reinterpret_cast<const char*>(root->name), "System");
    xmlNode* controller = firstElement(root->children);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(attribute(controller, "biosVersion"), markup);
    EXPECT_EQ(attribute(controller, "firmwareVersion"), utf8);
    xmlNode* disk = firstElement(firstElement(controller->children)->children);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(attribute(disk, "vendor"), markup);
    EXPECT_EQ(attribute(disk, "serialNumber"), "<&>");
    EXPECT_EQ(attribute(disk, "firmwareLevel"), "??");
    EXPECT_EQ(attribute(disk, "fruNumber"), "\"\"");
    // Every byte through the 7-bit form: bytes 0x81..0xFF fold onto 0x01..0x7F, and the
    // byte 0x80 becomes the end of the text.
    std::string folded;
    // This gives 127 characters. Controls other than tab, newline and carriage return cannot
    // appear in XML 1.0 and become question marks; 0x7F stays.
    for (int c = 1; c < 128; ++c)
        folded += c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : static_cast<char>(c);
    EXPECT_EQ(attribute(disk, "model"), folded);
}

}  // namespace
}  // namespace model_test
