// The configuration document of every machine we ship a topology for, and of the lab after
// the changes that reshape it, against the schema in docs/config.xsd; and the schema itself
// against documents that break it, so that a check that passes means something.
#include <libxml/xmlschemas.h>

#include <filesystem>
#include <fstream>

#include "tests/ir/LabFixture.h"

using namespace kelpra;
using namespace kelpra::test;

namespace {

// The schema, parsed once, and the messages of the last validation.
class Schema {
public:
    Schema() {
        std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
            xmlSchemaNewParserCtxt(KELPRA_CONFIG_SCHEMA), xmlSchemaFreeParserCtxt);
        schema_ = xmlSchemaParse(parser.get());
    }
    ~Schema() { xmlSchemaFree(schema_); }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    bool loaded() const { return schema_ != nullptr; }

    // Empty when the document is valid, else what libxml2 said about it.
    std::string problems(const std::string& document) {
        messages_.clear();
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
            xmlReadMemory(document.data(), static_cast<int>(document.size()), "config.xml", nullptr, XML_PARSE_NONET),
            xmlFreeDoc);
        if (!doc)
            return "not well-formed";
        std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> context(xmlSchemaNewValidCtxt(schema_),
                                                                                       xmlSchemaFreeValidCtxt);
        xmlSchemaSetValidStructuredErrors(context.get(), collect, this);
        const int result = xmlSchemaValidateDoc(context.get(), doc.get());
        return result == 0 ? "" : messages_.empty() ? "invalid" : messages_;
    }

private:
    static void collect(void* self, xmlErrorPtr error) {
        if (error != nullptr && error->message != nullptr)
            static_cast<Schema*>(self)->messages_ += error->message;
    }

    xmlSchemaPtr schema_ = nullptr;
    std::string messages_;
};

class ConfigSchema : public Lab {
protected:
    Schema schema;
};

TEST_F(ConfigSchema, LabDocumentIsValidBeforeAndAfterChanges) {
    ASSERT_TRUE(schema.loaded());
    EXPECT_EQ(schema.problems(readConfig()), "");

    // A mirror member fails: the volume degrades and the hot spare takes its place.
    ASSERT_EQ(lib.setPhysicalDeviceState(Addr(0, 255, 255, 0, 0), 8).GetReturnCode(), 0);
    EXPECT_EQ(schema.problems(readConfig()), "");

    // The mirror goes, and a new one is made of the free disks 3 and 4 of controller 1.
    ASSERT_EQ(lib.deleteArray(Addr(0, 0, 255, 255, 255)).GetReturnCode(), 0);
    AddrCollection members;
    for (uint32_t device : {3u, 4u}) members.add(Addr(1, 255, 255, 0, device));
    ASSERT_EQ(lib.createLogicalDrive(Addr(1), 1, members, 1000, 0).GetReturnCode(), 0);
    EXPECT_EQ(schema.problems(readConfig()), "");
}

TEST_F(ConfigSchema, EveryExampleTopologyGivesAValidDocument) {
    ASSERT_TRUE(schema.loaded());
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("kelpra-schema-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KELPRA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json" || entry.path().string().ends_with(".state.json"))
            continue;
        ++examples;
        // A copy, so that a topology that keeps its state writes it beside the copy.
        const std::filesystem::path copy = scratch / entry.path().filename();
        std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        auto topology = emu::EmulatedMachine::fromFile(copy.string(), error);
        ASSERT_NE(topology, nullptr) << error;
        MachineScope example(topology);
        reset();
        EXPECT_EQ(schema.problems(readConfig()), "") << entry.path().filename();
    }
    std::filesystem::remove_all(scratch);
    EXPECT_GE(examples, 3);
}

// Each document breaks the schema in one way that a reader of the document would trip over.
TEST_F(ConfigSchema, RefusesWhatTheLibraryNeverWrites) {
    ASSERT_TRUE(schema.loaded());
    const std::string controller =
        R"(<Controller controllerID ="0" controllerType ="48" controllerStatus ="0" biosVersion ="5.16.00.00")"
        R"( firmwareVersion ="1.03.37.00" driverVersion ="1.09.05" physicalSlot ="255" unattended ="true")"
        R"( maxLogicalDrives ="2" maxArrays ="2" maxSpannedArrays ="0" maxChannels ="1" maxID ="15")"
        R"( maxDevicesPerArray ="6" maxControllers ="4" ioUnitUniqueID ="0123456789abcdef" maxConfiguredDrives ="6">)";
    const std::string disk =
        R"(<HardDrive deviceID ="0" deviceType ="0" vendor ="V" model ="M" serialNumber ="S" firmwareLevel ="0100")"
        R"( fruNumber ="" state ="STATE" size ="100" pfaError ="false" writeCacheEnable ="0")"
        R"( writeCacheEnableSupported ="true" selfTestSupported ="false" OSPartition ="false" GPTPartition ="false")"
        R"( physDiskNum ="255"/>)";
    auto document = [&](const std::string& state, const std::string& tail) {
        std::string drive = disk;
        drive.replace(drive.find("STATE"), 5, state);
        return "<System>\n" + controller + "\n<Channel channelID =\"0\" type =\"scsi\" initiatorID =\"7\" transferSpeed =\"-1\">\n" +
               drive + "\n</Channel>\n" + tail + "</Controller>\n</System>\n";
    };
    const std::string features = "<AdapterFeatures featRaid0 =\"1\" featRaid1 =\"1\" featRaid1E =\"1\"/>\n";

    EXPECT_EQ(schema.problems(document("129", features)), "");
    const struct {
        const char* what;
        std::string text;
    } broken[] = {
        {"an unknown device state", document("130", features)},
        {"a flag that is neither true nor false", document("129", "<AdapterFeatures featRaid0 =\"2\" featRaid1 =\"1\" featRaid1E =\"1\"/>\n")},
        {"the features before the channel", [&] {
             std::string text = document("129", "");
             text.insert(text.find("<Channel"), features);
             return text;
         }()},
        {"a RAID level the controllers do not have", document("129", features + "<Config configID =\"0\"><Array arrayID =\"0\" size =\"1\" freeSpace =\"0\" nestedLevel =\"1\" stripeSize =\"0\"><LogicalDrive logicalDriveID =\"0\" state =\"3\" raidLevel =\"5\" dataSpace =\"1\" paritySpace =\"1\" blockedAccess =\"false\" writeCacheMode =\"0\" lastDriveInArray =\"true\"/></Array></Config>\n")},
        {"a missing attribute", [&] {
             std::string text = document("129", features);
             const std::string attribute = " physDiskNum =\"255\"";
             text.erase(text.find(attribute), attribute.size());
             return text;
         }()},
        {"an unknown element", document("129", features + "<Battery/>\n")},
    };
    for (const auto& c : broken) EXPECT_NE(schema.problems(c.text), "") << c.what;
}

}  // namespace
