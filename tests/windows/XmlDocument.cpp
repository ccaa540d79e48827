#include "tests/windows/XmlDocument.h"

#include <windows.h>
#include <msxml2.h>

namespace kelpra::wintest {
namespace {

template <typename T>
class ComPtr {
public:
    ~ComPtr() {
        if (p != nullptr)
            p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
    T* get() const { return p; }

private:
    T* p = nullptr;
};

class Bstr {
public:
    explicit Bstr(const std::wstring& text) : b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr() = default;
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return b; }
    BSTR* out() { return &b; }
    std::string narrow() const {
        if (b == nullptr)
            return {};
        const int length = SysStringLen(b);
        const int size = WideCharToMultiByte(CP_UTF8, 0, b, length, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, b, length, text.data(), size, nullptr, nullptr);
        return text;
    }

private:
    BSTR b = nullptr;
};

}  // namespace

ParsedDocument parseDocument(const std::string& utf8) {
    ParsedDocument parsed;
    static const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)initialised;

    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0 && !utf8.empty()) {
        parsed.error = "not UTF-8";
        return parsed;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);

    CLSID documentClass;
    ComPtr<IXMLDOMDocument> doc;
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &documentClass)) ||
        FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(doc.out())))) {
        parsed.error = "no MSXML 3 document class";
        return parsed;
    }
    doc->put_async(VARIANT_FALSE);
    Bstr source(wide);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    doc->loadXML(source.get(), &loaded);
    if (loaded != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> failure;
        Bstr reason;
        if (SUCCEEDED(doc->get_parseError(failure.out())) && failure.get() != nullptr)
            failure->get_reason(reason.out());
        parsed.error = reason.narrow();
        return parsed;
    }
    parsed.wellFormed = true;

    ComPtr<IXMLDOMElement> root;
    Bstr rootName;
    if (SUCCEEDED(doc->get_documentElement(root.out())) && root.get() != nullptr)
        root->get_tagName(rootName.out());
    parsed.rootName = rootName.narrow();

    ComPtr<IXMLDOMNodeList> controllers;
    Bstr query(L"/*/Controller");
    if (SUCCEEDED(doc->selectNodes(query.get(), controllers.out())) && controllers.get() != nullptr)
        controllers->get_length(&parsed.controllers);
    return parsed;
}

}  // namespace kelpra::wintest
