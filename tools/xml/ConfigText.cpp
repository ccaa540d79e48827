#include "tools/xml/ConfigText.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <climits>
#include <memory>

namespace kelpra::tool {
namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

}  // namespace

std::optional<std::string> indentDocument(const std::string& document) {
    if (document.size() > INT_MAX)
        return std::nullopt;
    // The line ends between elements are layout, not content, so the parser drops them and
    // the writer lays the tree out afresh. No network, no entities from outside.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                      XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return std::nullopt;
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    if (!buffer)
        return std::nullopt;
    xmlSaveCtxt* save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
    if (!save)
        return std::nullopt;
    const long written = xmlSaveDoc(save, doc.get());
    xmlSaveClose(save);
    if (written < 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

}  // namespace kelpra::tool
