// The library over a fresh copy of the emulated default lab, with the configuration document
// parsed by libxml2.
#pragma once

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "ops/IRLib.h"
#include "lib/Trace.h"
#include "mpi/Event.h"
#include "mpi/PortTable.h"
#include "lib/DeviceTables.h"
#include "tests/support/FixtureMachine.h"
#include "tests/support/LibraryState.h"
#include "tests/support/ReplyFrames.h"
#include "tests/support/LoggedLab.h"

namespace kelpra::test {

using Attributes = std::map<std::string, std::string>;

// One parsed document; elements are read by XPath.
class Document {
public:
    // Text that is not well-formed leaves doc null instead of throwing. The queries then find
    // nothing, so call parsed() first to tell a broken document from one without the element.
    explicit Document(const std::string& text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "config.xml", nullptr, XML_PARSE_NONET),
              xmlFreeDoc) {}

    bool parsed() const { return doc != nullptr; }

    // The attributes of every element the expression selects, in document order.
    std::vector<Attributes> all(const std::string& xpath) const {
        std::vector<Attributes> out;
        for (xmlNodePtr node : nodes(xpath)) out.push_back(attributes(node));
        return out;
    }

    // A wrong number of matches is recorded as a failure but does not end the test. With no match
    // the caller gets an empty map, on which at() throws.
    Attributes one(const std::string& xpath) const {
        const std::vector<Attributes> found = all(xpath);
        EXPECT_EQ(found.size(), 1u) << xpath;
        return found.empty() ? Attributes{} : found.front();
    }

    // The element names of the children of the one element the expression selects.
    std::vector<std::string> childNames(const std::string& xpath) const {
        // The children of several matches would be joined into one list, and no match gives the
        // same empty list as an element without children.
        std::vector<std::string> names;
        for (xmlNodePtr node : nodes(xpath)) {
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
                if (child->type == XML_ELEMENT_NODE)
                    names.emplace_back(reinterpret_cast<const char*>(child->name));
            }
        }
        return names;
    }

    // One attribute of each selected element.
    std::vector<std::string> values(const std::string& xpath, const std::string& name) const {
        // A missing attribute keeps its place in the list as "<absent>", so the result still lines
        // up with the selected elements.
        std::vector<std::string> out;
        for (const Attributes& a : all(xpath)) out.push_back(a.count(name) ? a.at(name) : "<absent>");
        return out;
    }

private:
    // The pointers belong to doc and stay good as long as this Document does. Freeing the XPath
    // result on return releases the node set, not the nodes.
    std::vector<xmlNodePtr> nodes(const std::string& xpath) const {
        std::vector<xmlNodePtr> out;
        if (!doc)
            return out;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(doc.get()),
                                                                                 xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()), xmlXPathFreeObject);
        // libxml2 may leave nodesetval null when nothing matched, so that case must be caught
        // before nodeNr is read.
        if (!result || result->nodesetval == nullptr)
            return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) out.push_back(result->nodesetval->nodeTab[i]);
        return out;
    }

    static Attributes attributes(xmlNodePtr node) {
        Attributes out;
        for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
            // The string is allocated by libxml2 and has to be released with xmlFree. An attribute
            // with an empty value has no child nodes and yields null, which is stored as an empty
            // string.
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            out[reinterpret_cast<const char*>(a->name)] = value != nullptr ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
        return out;
    }

    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc;
};

// Ports of the default lab's two controllers, and their XPath.
inline constexpr unsigned kPort0 = 1;
// Ports and controller numbers differ by one here: controller 0 is on port 1 and controller 1 on
// port 2. Calls on the emulated machine take the port, while addresses and XPath take the
// controller number.
inline constexpr unsigned kPort1 = 2;
inline std::string controllerPath(int id) { return "/System/Controller[@controllerID='" + std::to_string(id) + "']"; }
// The star matches whatever element name the device has, so the same path serves disks, tape
// drives and enclosures.
inline std::string devicePath(int id, int device) {
    return controllerPath(id) + "/Channel/*[@deviceID='" + std::to_string(device) + "']";
}

// The members are built in the order declared, before SetUp() runs: the machine, the scope that
// installs it, then the library. They go in reverse, so the library is destroyed while its machine
// is still installed.
class Lab : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        debugMask = 0;
        reset();
    }

    static void reset() { resetProcessTables(); }

    // Reads the configuration, asserting success, and answers the document's text.
    std::string readConfig() {
        // The library is handed the address of the pointer and may replace the buffer, so the text
        // is taken from the pointer as it stands after the call, and this side frees it.
        char* buffer = static_cast<char*>(std::malloc(1));
        const Ret result = lib.getControllerConfig(Addr(), &buffer);
        EXPECT_EQ(result.GetReturnCode(), 0);
        std::string text = buffer != nullptr ? buffer : "";
        std::free(buffer);
        return text;
    }

    // Reading also renews the tree that the library's operations look objects up in, so a test
    // calls this both to inspect a change and to let later calls see it.
    Document config() {
        Document doc(readConfig());
        EXPECT_TRUE(doc.parsed());
        return doc;
    }

    std::shared_ptr<emu::EmulatedMachine> machine = kelpra::test::loggedLab();
    MachineScope scope{machine};
    IRLib lib;
};

// The lab on both kinds of firmware (tests/support/ReplyFrames.h): TEST_P(LabOnFirmware, ...).
class LabOnFirmware : public Lab, public testing::WithParamInterface<ReplyFrames> {
protected:
    // The frames are chosen before the test body makes its first request, so the whole test runs
    // on one kind of firmware.
    void SetUp() override {
        Lab::SetUp();
        useReplyFrames(*machine, GetParam());
    }
};

}  // namespace kelpra::test
