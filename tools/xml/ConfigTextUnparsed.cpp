// indentDocument where the tool is built without an XML parser (the Windows cross build has
// no libxml2): the document stays as the library wrote it, one element per line.
#include "tools/xml/ConfigText.h"

namespace kelpra::tool {

std::optional<std::string> indentDocument(const std::string& document) { return document; }

}  // namespace kelpra::tool
