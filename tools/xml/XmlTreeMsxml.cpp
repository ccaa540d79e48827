// parseXml over the system's XML parser on Windows (MSXML 6, part of every Windows since
// Vista and of Wine), for builds without libxml2.
#include <windows.h>
#include <msxml2.h>

#include <climits>

#include "tools/xml/XmlTree.h"

namespace kelpra::tool {
namespace {

// IXMLDOMDocument2, which the import libraries of mingw-w64 do not carry.
constexpr IID kDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Holds one COM interface and releases it.
template <typename T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (p != nullptr)
            p->Release();
    }
    // Not copyable: two holders of one pointer would release the same reference twice.
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // For calls that hand back an interface: the reference they store here is released by the
    // destructor. Use it on an empty holder, since an earlier pointer would be overwritten without
    // a release.
    T** out() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};

// Owns one BSTR. SysFreeString accepts null, so an empty holder needs no check.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const wchar_t* text) : b(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* out() { return &b; }
    BSTR get() const { return b; }

    std::string utf8() const {
        // The length is in UTF-16 units and is 0 for a null BSTR, so null and empty both give "".
        const int length = static_cast<int>(SysStringLen(b));
        if (length == 0)
            return {};
        // The first call only measures, the second fills. Because the length is passed explicitly,
        // no terminator is counted: "é" is one unit and gives size 2.
        const int size = WideCharToMultiByte(CP_UTF8, 0, b, length, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, b, length, text.data(), size, nullptr, nullptr);
        return text;
    }

private:
    BSTR b = nullptr;
};

// COM for the calling thread while the parse runs.
class ComScope {
public:
    ComScope() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // S_FALSE, for a thread already initialised in this mode, is a success too and needs its
        // matching CoUninitialize. RPC_E_CHANGED_MODE took no reference, so there is none to give
        // back.
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // The thread may already run COM in another apartment; MSXML serves both.
    bool usable() const { return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE; }

private:
    HRESULT result;
};

// Copies the node and its descendants depth first. On the first failed call it returns false with
// the element partly filled, and parseXml then discards the whole tree.
bool readElement(IXMLDOMNode* node, XmlElement& element) {
    Bstr name;
    if (FAILED(node->get_nodeName(name.out())))
        return false;
    element.name = name.utf8();

    Com<IXMLDOMNamedNodeMap> attributes;
    long count = 0;
    // A node without an attribute map is read as having no attributes, but a failure on a single
    // attribute below ends the parse.
    if (SUCCEEDED(node->get_attributes(attributes.out())) && attributes && SUCCEEDED(attributes->get_length(&count))) {
        for (long i = 0; i < count; ++i) {
            Com<IXMLDOMNode> attribute;
            Bstr key;
            Bstr value;
            if (FAILED(attributes->get_item(i, attribute.out())) || !attribute ||
                FAILED(attribute->get_nodeName(key.out())) || FAILED(attribute->get_text(value.out())))
                return false;
            element.attributes.emplace_back(key.utf8(), value.utf8());
        }
    }

    Com<IXMLDOMNodeList> children;
    if (FAILED(node->get_childNodes(children.out())) || !children || FAILED(children->get_length(&count)))
        return false;
    // count now holds the number of child nodes of every type, so it can exceed the number of
    // elements stored.
    for (long i = 0; i < count; ++i) {
        Com<IXMLDOMNode> child;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(children->get_item(i, child.out())) || !child || FAILED(child->get_nodeType(&type)))
            return false;
        if (type != NODE_ELEMENT)
            continue;
        element.children.emplace_back();
        // The child is filled in place. The reference stays valid because the recursion appends
        // only to the child's own list, never to element.children.
        if (!readElement(child.operator->(), element.children.back()))
            return false;
    }
    return true;
}

}  // namespace

std::optional<XmlElement> parseXml(const std::string& document) {
    if (document.size() > INT_MAX)
        return std::nullopt;
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 return 0 instead of being replaced silently.
    // Empty text also returns 0, so both end as nothing.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, document.data(),
                                           static_cast<int>(document.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, document.data(), static_cast<int>(document.size()), wide.data(), length);

    // Declared before every interface holder, so it is destroyed after them: each Release must run
    // before CoUninitialize.
    ComScope com;
    CLSID documentClass;
    Com<IXMLDOMDocument2> doc;
    if (!com.usable() || FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &documentClass)) ||
        FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, kDocument2,
                                reinterpret_cast<void**>(doc.out()))))
        return std::nullopt;
    // Nothing outside the text: no DTD, no external entities, no download.
    doc->put_async(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    VARIANT prohibit;
    VariantInit(&prohibit);
    prohibit.vt = VT_BOOL;
    prohibit.boolVal = VARIANT_TRUE;
    Bstr prohibitDtd(L"ProhibitDTD");
    doc->setProperty(prohibitDtd.get(), prohibit);

    // loadXML takes UTF-16 in a BSTR, which carries its own length, hence the conversion above.
    Bstr source;
    *source.out() = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A text that is not well-formed yields S_FALSE, which FAILED does not catch, so the loaded
    // flag is tested as well. With async off, the parse is complete when the call returns.
    if (FAILED(doc->loadXML(source.get(), &loaded)) || loaded != VARIANT_TRUE)
        return std::nullopt;

    // The library's texts have no document type; one with a DTD is refused, as libxml2's side
    // refuses it, whether or not this parser honours ProhibitDTD.
    Com<IXMLDOMDocumentType> doctype;
    // Without a document type the call still succeeds but leaves the pointer null, so the pointer
    // decides.
    if (SUCCEEDED(doc->get_doctype(doctype.out())) && doctype)
        return std::nullopt;

    Com<IXMLDOMElement> root;
    if (FAILED(doc->get_documentElement(root.out())) || !root)
        return std::nullopt;
    XmlElement element;
    if (!readElement(root.operator->(), element))
        return std::nullopt;
    return element;
}

}  // namespace kelpra::tool
