/*
 * The text is parsed into a libxml2 tree, which is copied recursively into XmlElement values, so
 * the result holds no pointer into the tree that is freed on return.
 */
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "tools/xml/XmlTree.h"

namespace kelpra::tool {
namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const char* text(const xmlChar* value) { return reinterpret_cast<const char*>(value); }

XmlElement elementOf(const xmlNode* node) {
    XmlElement element;
    // libxml2 keeps a declared namespace prefix apart from the name, so "p:item" is stored as
    // "item".
    element.name = text(node->name);
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        // An attribute's value can be a list of text and entity nodes; this joins them into a new
        // string that must go back through xmlFree. Null is stored as an empty value.
        xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
        element.attributes.emplace_back(text(attr->name), value != nullptr ? text(value) : "");
        xmlFree(value);
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            element.children.push_back(elementOf(child));
    }
    return element;
}

}  // namespace

std::optional<XmlElement> parseXml(const std::string& document) {
    // xmlReadMemory takes its length as an int, so a larger size would not survive the cast.
    if (document.size() > INT_MAX)
        return std::nullopt;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                                       "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // The library's texts have no document type: one with a DTD is not one of them.
    if (!doc || doc->intSubset != nullptr || doc->extSubset != nullptr)
        return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        return std::nullopt;
    return elementOf(root);
}

}  // namespace kelpra::tool
