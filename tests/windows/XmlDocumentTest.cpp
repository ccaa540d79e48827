// The Windows XML parser refuses what is not well-formed, so a document it accepts is.
#include <string>

#include "tests/windows/Runner.h"
#include "tests/windows/XmlDocument.h"

namespace kelpra::wintest {
namespace {

// controllers is -1 for refused text, because parseDocument returns before it counts and leaves
// the field at its initial value.
struct XmlCase {
    const char* text;
    bool wellFormed;
    long controllers;
};

// The texts are C strings, so a case cannot contain a zero byte: the std::string built from it
// would end there.
const XmlCase kCases[] = {
    {"<System>\n</System>\n", true, 0},
    {"<System>\n<Controller controllerID =\"0\"/>\n<Controller controllerID =\"1\">\n</Controller>\n</System>\n", true,
     2},
    {"<System>\n<Controller controllerID =\"0\">\n</System>\n", false, -1},  // unclosed element
    {"<System a=\"\x01\"/>", false, -1},                                   // a control character
    {"<System a=\"\xff\"/>", false, -1},                                   // not UTF-8
    {"<System a=\"1\" a=\"2\"/>", false, -1},                              // an attribute twice
    {"<!DOCTYPE System [<!ENTITY e SYSTEM \"file:///c:/windows/win.ini\">]><System>&e;</System>", false, -1},
    {"", false, -1},
};

// One test runs the whole table, so the context carries the document's text to tell the cases
// apart.
void parserRefusesWhatIsNotWellFormed() {
    for (const XmlCase& c : kCases) {
        Context context(std::string("document ") + c.text);
        const ParsedDocument parsed = parseDocument(c.text);
        expectEqual(parsed.wellFormed, c.wellFormed, "well-formed");
        expectEqual(parsed.controllers, c.controllers, "Controller elements");
    }
}

// Nothing refers to this object again; it exists for its constructor, which receives the function
// that appends the test.
const RegisterTests kRegistered([](std::vector<TestCase>& cases) {
    cases.push_back({"XmlDocument/RefusesWhatIsNotWellFormed", parserRefusesWhatIsNotWellFormed});
});

}  // namespace
}  // namespace kelpra::wintest
