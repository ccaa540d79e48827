/*
 * Reduces the tool's parsed XML tree to three facts that a test can compare: whether it parsed,
 * the root's name and its count of Controller children.
 */
#include "tests/windows/XmlDocument.h"

#include "tools/xml/XmlTree.h"

namespace kelpra::wintest {

ParsedDocument parseDocument(const std::string& utf8) {
    ParsedDocument parsed;
    const std::optional<tool::XmlElement> root = tool::parseXml(utf8);
    if (!root) {
        parsed.error = "MSXML refuses it";
        return parsed;
    }
    parsed.wellFormed = true;
    parsed.rootName = root->name;
    // Replaces the initial -1, which therefore marks refused text only.
    parsed.controllers = 0;
    for (const tool::XmlElement& child : root->children) {
        if (child.name == "Controller")
            ++parsed.controllers;
    }
    return parsed;
}

}  // namespace kelpra::wintest
