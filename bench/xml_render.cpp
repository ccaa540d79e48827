// Rendering the configuration document: our buffer writer against libxml2's text writer,
// on generated trees from about 10 KB to 10 MB of XML. Both report the bytes of the text
// they produce per second; ours should stay flat as the document grows.
#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "model/Adapter.h"
#include "model/AdapterFeatures.h"
#include "model/BasicArray.h"
#include "model/BasicLogicalDrive.h"
#include "model/Chunk.h"
#include "model/Config.h"
#include "model/Enclosure.h"
#include "model/HardDrive.h"
#include "model/RaidObject.h"
#include "model/SCSIChannel.h"
#include "model/System.h"
#include "model/TapeDrive.h"
#include "model/XMLBufferWriter.h"

namespace {

// Frees a whole tree through its root. The children go first, while the root that leads to them is
// still alive.
struct TreeDeleter {
    void operator()(RaidObject* root) const {
        root->deleteChildren();
        delete root;
    }
};
using Tree = std::unique_ptr<RaidObject, TreeDeleter>;

// One controller as discovery builds it, with a full bus: 13 disks, a tape drive and an
// enclosure on channel 0, and four mirrored volumes of two disks each.
void addController(RaidObject* system, int32_t id) {
    // Everything made here with new is hung under a parent and not deleted in this function.
    // TreeDeleter releases it later, starting from the root.
    auto* adapter = new Adapter(48, id, 0, "1.00.00.00", "1.02.03.04", "1.0", 255, true, 2, 2, 0, 1, 15, 2, 4);
    system->addChild(adapter);
    auto* channel = new SCSIChannel(adapter, 0, 7, 160);
    adapter->addChild(channel);
    char serial[32];
    // Sixteen targets less number 7, which is also handed to the channel above, leave fifteen
    // devices: disks at 0 to 6 and 8 to 13, the tape drive at 14 and the enclosure at 15.
    for (int32_t target = 0; target < 16; ++target) {
        if (target == 7)
            continue;
        // Padding the controller to five digits and the target to four keeps the serials distinct
        // and equally long: controller 12, target 3 gives 3KT000120003.
        std::snprintf(serial, sizeof serial, "3KT%05d%04d", id, target);
        if (target == 14) {
            channel->addChild(new TapeDrive(adapter, channel, target, "TAPEVEND", "ULTRIUM-TD3", serial, "54K1", ""));
        } else if (target == 15) {
            channel->addChild(new Enclosure(adapter, channel, target, "ENCLVEND", "SAF-TE BP", serial, "1.06", 1, ""));
        } else {
            channel->addChild(new HardDrive(adapter, channel, target, 70007, target < 8 ? 137 : 129, "DISKVEND",
                                            "ST373307LC", serial, "0007", false, 1, true, true, target == 0,
                                            "26K5275"));
        }
    }
    adapter->addChild(new AdapterFeatures());
    auto* config = new Config(0);
    adapter->addChild(config);
    for (int32_t volume = 0; volume < 4; ++volume) {
        auto* array = new BasicArray(adapter, volume, 140014, 0);
        config->addChild(array);
        auto* drive = new BasicLogicalDrive(adapter, array, volume, 3, 1, 70007, 70007, false, 0, true);
        array->addChild(drive);
        // Each volume takes the next pair of numbers for its two chunks, so volume 2 gets 4 and 5.
        // The last argument numbers the chunks within the volume.
        drive->addChild(new Chunk(0, volume * 2, 0, 143374000, 0));
        drive->addChild(new Chunk(0, volume * 2 + 1, 0, 143374000, 1));
    }
}

RaidObject* treeOf(int controllers) {
    // A tree is built once for each number of controllers and kept until the program ends. Both
    // benchmarks therefore render the very same objects, and building them falls outside the timed
    // loops. The returned pointer stays owned by the map.
    static std::map<int, Tree> trees;
    Tree& tree = trees[controllers];
    if (!tree) {
        tree.reset(new System());
        for (int32_t id = 0; id < controllers; ++id) addController(tree.get(), id);
    }
    return tree.get();
}

// The same rendering through libxml2's text writer: one element per object, the same
// attributes with the same values.
class LibxmlWriter : public XMLWriter {
public:
    explicit LibxmlWriter(xmlTextWriterPtr textWriter) : writer(textWriter) {}

    // The value is written as a character, not as a number, so 'A' gives "A". It goes through a
    // string to gain the terminating null that libxml2 needs.
    void addAttribute(const char* name, char value) override { text(name, std::string(1, value).c_str()); }
    // Without the cast the byte could be taken for a number; 65 has to come out as "A", as it does
    // for char.
    void addAttribute(const char* name, unsigned char value) override { addAttribute(name, static_cast<char>(value)); }
    void addAttribute(const char* name, short value) override { integer(name, value); }
    void addAttribute(const char* name, unsigned short value) override { integer(name, value); }
    void addAttribute(const char* name, int value) override { integer(name, value); }
    // Values from 2147483648 up come out negative: 4294967295 is written as -1. The long overloads
    // below narrow to 32 bits as well, so where long has 64 bits 4294967296 is written as 0.
    void addAttribute(const char* name, unsigned int value) override { integer(name, static_cast<int32_t>(value)); }
    void addAttribute(const char* name, long value) override { integer(name, static_cast<int32_t>(value)); }
    void addAttribute(const char* name, unsigned long value) override { integer(name, static_cast<int32_t>(value)); }
    void addAttribute(const char* name, float value) override { addAttribute(name, static_cast<double>(value)); }
    // The format gives six decimals whatever the value, so 1.5 is written as 1.500000. Floats
    // arrive here too, widened to double.
    void addAttribute(const char* name, double value) override {
        xmlTextWriterWriteFormatAttribute(writer, xmlName(name), "%f", value);
    }
    void addAttribute(const char* name, bool value) override { text(name, value ? "true" : "false"); }
    void addAttribute(const char* name, const char* value) override { text(name, value); }
    void addAttribute(const char* name, char* value) override { text(name, value); }

    // Attributes have to come between the start of the element and its first child, because
    // libxml2 closes the start tag once a child begins. writeAttributes calls back into the
    // overloads above, and the recursion goes as deep as the tree: six levels from the system down
    // to a chunk.
    void writeElement(RaidObject* object) override {
        xmlTextWriterStartElement(writer, xmlName(object->getElementName()));
        object->writeAttributes(*this);
        for (int i = 0; i < object->getChildCount(); ++i) writeElement(object->getChild(i));
        xmlTextWriterEndElement(writer);
    }

private:
    static const xmlChar* xmlName(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
    void text(const char* name, const char* value) {
        xmlTextWriterWriteAttribute(writer, xmlName(name), xmlName(value));
    }
    void integer(const char* name, int32_t value) {
        // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so
        // the last byte is held back from it and the null goes where the digits end.
        char digits[16];
        *std::to_chars(digits, digits + sizeof digits - 1, value).ptr = '\0';
        text(name, digits);
    }

    xmlTextWriterPtr writer;
};

void BM_BufferWriter(benchmark::State& state) {
    RaidObject* root = treeOf(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The writer receives the address of this pointer, so it can put a larger block in its
        // place. The free below therefore takes whatever the pointer holds after rendering.
        char* buffer = static_cast<char*>(std::malloc(1));
        {
            // The inner block ends the writer's life before the buffer is freed. The length has to
            // be read inside it, while the writer still exists.
            XMLBufferWriter writer(&buffer);
            writer.writeElement(root);
            bytes = writer.length();
        }
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    // The tree does not change between iterations, so the size of the last document stands for
    // each of them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["doc_bytes"] = static_cast<double>(bytes);
}

void BM_Libxml2TextWriter(benchmark::State& state) {
    RaidObject* root = treeOf(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        xmlBufferPtr buffer = xmlBufferCreate();
        // The 0 turns compression off, so the buffer length is the length of the plain text.
        xmlTextWriterPtr textWriter = xmlNewTextWriterMemory(buffer, 0);
        LibxmlWriter writer(textWriter);
        writer.writeElement(root);
        // Ending the document and freeing the writer flush what it still holds, so the length is
        // read only after both. The writer does not own the buffer, which is why it is freed
        // separately.
        xmlTextWriterEndDocument(textWriter);
        xmlFreeTextWriter(textWriter);
        bytes = static_cast<std::size_t>(xmlBufferLength(buffer));
        xmlBufferFree(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["doc_bytes"] = static_cast<double>(bytes);
}

// 2 controllers give about 13 KB of XML, 1536 about 10 MB.
BENCHMARK(BM_BufferWriter)->RangeMultiplier(4)->Range(2, 1536)->Unit(benchmark::kMicrosecond);
// The sizes run through 2, 4, 16, 64, 256, 1024 and 1536 controllers: both ends of the range and
// the powers of 4 between them. They must match those of the other writer for the results to be
// comparable.
BENCHMARK(BM_Libxml2TextWriter)->RangeMultiplier(4)->Range(2, 1536)->Unit(benchmark::kMicrosecond);

}  // namespace
