// Fuzz target: the XML writer over a configuration tree whose texts (device identities,
// version texts) come from the input, as a device or the firmware may hand them back, and
// whose numbers come from it too. The rendered document must be well-formed XML: libxml2
// parses it, and anything it rejects is a finding.
//
// Input: a shape byte (how many devices of each kind), then the numbers and texts of each
// object as they are created; texts are a length byte and that many bytes.

#include <libxml/parser.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/Trace.h"
#include "model/Adapter.h"
#include "model/AdapterFeatures.h"
#include "model/BasicArray.h"
#include "model/BasicLogicalDrive.h"
#include "model/Chunk.h"
#include "model/Config.h"
#include "model/Enclosure.h"
#include "model/HLogicalDrive.h"
#include "model/HardDrive.h"
#include "model/SCSIChannel.h"
#include "model/SpannedArray.h"
#include "model/System.h"
#include "model/TapeDrive.h"
#include "model/XMLBufferWriter.h"

using kelpra::fuzz::FuzzInput;

namespace {

// Texts handed to the constructors; the objects keep their own copies. A deque, so that a
// text already handed out stays where it is while more are added.
struct Texts {
    std::deque<std::string> held;
    const char* next(FuzzInput& in) { return held.emplace_back(in.text()).c_str(); }
};

int32_t number(FuzzInput& in) { return static_cast<int32_t>(in.u32()); }

void addDevices(FuzzInput& in, Texts& texts, Adapter* adapter, SCSIChannel* channel, uint8_t shape) {
    for (unsigned i = 0; i < (shape & 0x03u) + 1; ++i) {
        const int32_t id = in.byte();
        const uint32_t size = in.u32();
        const int32_t state = number(in);
        const char* vendor = texts.next(in);
        const char* model = texts.next(in);
        const char* serial = texts.next(in);
        const char* firmware = texts.next(in);
        const uint8_t flags = in.byte();
        const int32_t writeCache = number(in);
        channel->addChild(new HardDrive(adapter, channel, id, size, state, vendor, model, serial, firmware, flags & 1,
                                        writeCache, flags & 2, flags & 4, flags & 8, texts.next(in)));
    }
    if (shape & 0x04) {
        const int32_t id = in.byte();
        const char* vendor = texts.next(in);
        const char* model = texts.next(in);
        const char* serial = texts.next(in);
        const char* firmware = texts.next(in);
        channel->addChild(new TapeDrive(adapter, channel, id, vendor, model, serial, firmware, texts.next(in)));
    }
    if (shape & 0x08) {
        const int32_t id = in.byte();
        const char* vendor = texts.next(in);
        const char* model = texts.next(in);
        const char* serial = texts.next(in);
        const char* firmware = texts.next(in);
        const int32_t state = number(in);
        channel->addChild(new Enclosure(adapter, channel, id, vendor, model, serial, firmware, state, texts.next(in)));
    }
}

void addConfig(FuzzInput& in, Adapter* adapter, uint8_t shape) {
    auto* config = new Config(number(in));
    adapter->addChild(config);
    Array* array = nullptr;
    if (shape & 0x10)
        array = new SpannedArray(adapter, number(in), number(in), number(in));
    else
        array = new BasicArray(adapter, number(in), number(in), number(in));
    config->addChild(array);
    const int32_t id = number(in);
    const int32_t state = number(in);
    const int32_t level = number(in);
    const int32_t data = number(in);
    const int32_t parity = number(in);
    const uint8_t flags = in.byte();
    LogicalDrive* drive = nullptr;
    if (shape & 0x20)
        drive = new HLogicalDrive(adapter, array, id, state, level, data, parity, flags & 1, number(in), flags & 2);
    else
        drive = new BasicLogicalDrive(adapter, array, id, state, level, data, parity, flags & 1, number(in), flags & 2);
    array->addChild(drive);
    for (unsigned i = 0; i < (in.byte() & 0x03u); ++i)
        drive->addChild(new Chunk(number(in), number(in), number(in), number(in), number(in)));
}

RaidObject* buildTree(FuzzInput& in, Texts& texts) {
    const uint8_t shape = in.byte();
    auto* system = new System();
    const int32_t type = number(in);
    const int32_t controllerID = in.byte();
    const int32_t status = number(in);
    const char* bios = texts.next(in);
    const char* firmware = texts.next(in);
    const char* driver = texts.next(in);
    auto* adapter = new Adapter(type, controllerID, status, bios, firmware, driver, number(in), shape & 0x40,
                                number(in), number(in), number(in), number(in), number(in), number(in), number(in));
    system->addChild(adapter);
    auto* channel = new SCSIChannel(adapter, in.byte(), number(in), number(in));
    adapter->addChild(channel);
    addDevices(in, texts, adapter, channel, shape);
    adapter->addChild(new AdapterFeatures());
    addConfig(in, adapter, shape);
    return system;
}

void checkWellFormed(const char* text, size_t length) {
    xmlDocPtr document = xmlReadMemory(text, static_cast<int>(length), "config.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr)
        kelpra::fuzz::fail("the configuration document is not well-formed XML");
    xmlFreeDoc(document);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Texts texts;
    RaidObject* root = buildTree(in, texts);

    char* buffer = static_cast<char*>(std::malloc(1));
    size_t length = 0;
    {
        XMLBufferWriter writer(&buffer);
        writer.writeElement(root);
        length = writer.length();
        if (writer.allocationFailed())
            kelpra::fuzz::fail("the writer ran out of memory");
    }
    if (std::strlen(buffer) != length)
        kelpra::fuzz::fail("the document's length is not the length of its text");
    checkWellFormed(buffer, length);
    std::free(buffer);

    root->deleteChildren();
    delete root;
    return 0;
}
