// The tool's view of an XML text: elements with their attributes in document order and their
// child elements; text, comments and layout are left out. One parser per platform reads it:
// libxml2 where the build has it (XmlTreeLibxml2.cpp), the system's MSXML 6 on Windows
// (XmlTreeMsxml.cpp), which Debian's cross build has no libxml2 for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelpra::tool {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlElement> children;

    // The value of the attribute of that name, or null.
    const std::string* attribute(std::string_view attributeName) const {
        for (const auto& [key, value] : attributes) {
            if (key == attributeName)
                return &value;
        }
        return nullptr;
    }
};

// The root element of a UTF-8 XML text, or nothing when the text is not well-formed or has a
// document type declaration. Nothing outside the text is read: no network, no entities.
std::optional<XmlElement> parseXml(const std::string& text);

}  // namespace kelpra::tool
