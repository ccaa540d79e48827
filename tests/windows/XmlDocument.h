// The configuration document as the Windows XML parser (MSXML 6, through the tool's
// tools/XmlTreeMsxml.cpp) reads it.
#pragma once

#include <string>

namespace kelpra::wintest {

struct ParsedDocument {
    bool wellFormed = false;
    std::string error;  // the parser's reason when not well-formed
    std::string rootName;
    long controllers = -1;  // Controller elements below the root
};

ParsedDocument parseDocument(const std::string& utf8);

}  // namespace kelpra::wintest
