#include "emulator/windows/driver/KernelRegistry.h"

#include <vector>

#include "emulator/windows/driver/Ddk.h"

namespace kelpra::lab {
namespace {

// A kernel handle of a key, closed with the object.
class Key {
public:
    Key(const std::wstring& path, ACCESS_MASK access, bool create) {
        UNICODE_STRING name = counted(path);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
        status_ = create ? ZwCreateKey(&handle_, access, &attributes, 0, nullptr, REG_OPTION_VOLATILE, nullptr)
                         : ZwOpenKey(&handle_, access, &attributes);
        if (!NT_SUCCESS(status_))
            handle_ = nullptr;
    }
    ~Key() {
        if (handle_ != nullptr)
            ZwClose(handle_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HANDLE get() const { return handle_; }
    NTSTATUS status() const { return status_; }

    static UNICODE_STRING counted(const std::wstring& text) {
        UNICODE_STRING out;
        out.Buffer = const_cast<wchar_t*>(text.c_str());
        out.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
        out.MaximumLength = out.Length;
        return out;
    }

private:
    HANDLE handle_ = nullptr;
    NTSTATUS status_ = STATUS_UNSUCCESSFUL;
};

bool isText(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

bool setRaw(HANDLE key, const std::wstring& name, uint32_t type, const void* data, size_t size) {
    UNICODE_STRING valueName = Key::counted(name);
    return NT_SUCCESS(ZwSetValueKey(key, &valueName, 0, type, const_cast<void*>(data), static_cast<ULONG>(size)));
}

}  // namespace

std::wstring widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

bool createVolatileKey(const std::wstring& path) {
    if (Key(path, KEY_ALL_ACCESS, true).get() != nullptr)
        return true;
    const size_t parentEnd = path.rfind(L'\\');
    if (parentEnd == std::wstring::npos || parentEnd == 0 || !createVolatileKey(path.substr(0, parentEnd)))
        return false;
    return Key(path, KEY_ALL_ACCESS, true).get() != nullptr;
}

bool setValue(const std::wstring& path, const std::string& name, const os::RegistryValue& value) {
    Key key(path, KEY_SET_VALUE, false);
    if (key.get() == nullptr)
        return false;
    if (!isText(value.type))
        return setRaw(key.get(), widen(name), value.type, value.data.data(), value.data.size());
    const std::wstring text = widen(value.data);
    return setRaw(key.get(), widen(name), value.type, text.data(), text.size() * sizeof(wchar_t));
}

bool deleteTree(const std::wstring& path) {
    Key key(path, KEY_ALL_ACCESS, false);
    if (key.get() == nullptr)
        return key.status() == STATUS_OBJECT_NAME_NOT_FOUND || key.status() == STATUS_OBJECT_PATH_NOT_FOUND;
    // Children first: a key that has subkeys cannot be deleted.
    std::vector<unsigned char> info(sizeof(KEY_BASIC_INFORMATION) + 512 * sizeof(wchar_t));
    for (ULONG skipped = 0;;) {
        ULONG size = 0;
        if (!NT_SUCCESS(ZwEnumerateKey(key.get(), skipped, KeyBasicInformation, info.data(),
                                       static_cast<ULONG>(info.size()), &size)))
            break;
        const auto* basic = reinterpret_cast<const KEY_BASIC_INFORMATION*>(info.data());
        const std::wstring child(basic->Name, basic->NameLength / sizeof(wchar_t));
        if (!deleteTree(path + L'\\' + child))
            ++skipped;
    }
    return NT_SUCCESS(ZwDeleteKey(key.get()));
}

std::optional<std::wstring> textValue(const std::wstring& path, const std::wstring& name) {
    Key key(path, KEY_QUERY_VALUE, false);
    if (key.get() == nullptr)
        return std::nullopt;
    UNICODE_STRING valueName = Key::counted(name);
    ULONG size = 0;
    ZwQueryValueKey(key.get(), &valueName, KeyValuePartialInformation, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> info(size);
    if (!NT_SUCCESS(ZwQueryValueKey(key.get(), &valueName, KeyValuePartialInformation, info.data(), size, &size)))
        return std::nullopt;
    const auto* partial = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(info.data());
    if (!isText(partial->Type))
        return std::nullopt;
    std::wstring text(reinterpret_cast<const wchar_t*>(partial->Data), partial->DataLength / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

void setTextValue(const std::wstring& path, const std::wstring& name, const std::optional<std::wstring>& text) {
    Key key(path, KEY_SET_VALUE, false);
    if (key.get() == nullptr)
        return;
    if (!text) {
        UNICODE_STRING valueName = Key::counted(name);
        ZwDeleteValueKey(key.get(), &valueName);
        return;
    }
    setRaw(key.get(), name, REG_SZ, text->c_str(), (text->size() + 1) * sizeof(wchar_t));
}

}  // namespace kelpra::lab
