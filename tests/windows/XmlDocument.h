// The configuration document as a Windows XML parser (MSXML 3) reads it.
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
