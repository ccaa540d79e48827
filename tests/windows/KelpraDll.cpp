/*
 * Loads kelpra.dll and resolves its exports by name into typed pointers, which stay usable until
 * unload frees the module and resets them.
 */
#include "tests/windows/KelpraDll.h"

namespace kelpra::wintest {
namespace {

template <typename Pointer>
bool find(HMODULE module, const char* name, Pointer& pointer, std::string& error) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        // Names are gathered with a leading space, so the final message lists each missing export.
        error += std::string(" ") + name;
        return false;
    }
    pointer = reinterpret_cast<Pointer>(reinterpret_cast<void*>(address));
    return true;
}

}  // namespace

bool KelpraDll::load(std::string& error) {
    unload();
    module = LoadLibraryA("kelpra.dll");
    if (module == nullptr) {
        error = "LoadLibrary(kelpra.dll) failed with error " + std::to_string(GetLastError());
        return false;
    }
    std::string missing;
    bool found = find(module, "raidLib", raidLibSlot, missing);
// `&=` evaluates its right side even after a failure, so the search continues through the whole
// list where && would stop.
#define KELPRA_FIND(name) found &= find(module, "Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_" #name, native.name, missing);
    KELPRA_NATIVE_METHODS(KELPRA_FIND)
#undef KELPRA_FIND
    if (!found)
        error = "kelpra.dll does not export:" + missing;
    return found;
}

void KelpraDll::unload() {
    if (module != nullptr)
        FreeLibrary(module);
    module = nullptr;
    native = NativeMethods();
    raidLibSlot = nullptr;
}

}  // namespace kelpra::wintest
