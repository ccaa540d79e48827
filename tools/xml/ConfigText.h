// The configuration document laid out for reading.
#pragma once

#include <optional>
#include <string>

namespace kelpra::tool {

// The document indented by element depth, without an XML declaration; nothing when it does
// not parse as XML.
std::optional<std::string> indentDocument(const std::string& document);

}  // namespace kelpra::tool
