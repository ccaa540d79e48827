// kelpra.dll loaded the way the Java virtual machine loads it, with LoadLibrary, and its
// exports found by name: the sixteen native methods and the library pointer `raidLib`.
#pragma once

#include <windows.h>

#include <string>

#include "jni/NativeMethods.h"
#include "ops/RaidLib.h"

namespace kelpra::wintest {

// The list is expanded twice: once to declare a pointer per method in NativeMethods, and once in
// KelpraDll::load to look each one up. A name added here gets both, but needs a matching Java_...
// declaration in jni/NativeMethods.h, and load fails if the library does not export it.
#define KELPRA_NATIVE_METHODS(X)                                                                                      \
    X(constructDLL)                                                                                                   \
    X(destructDLL)                                                                                                    \
    X(getControllerCount)                                                                                             \
    X(getControllerConfig)                                                                                            \
    X(getProgress)                                                                                                    \
    X(getDeviceDriverVersion)                                                                                         \
    X(setPhysicalDeviceState)                                                                                         \
    X(createLogicalDrive)                                                                                             \
    X(identifyPhysicalDrive)                                                                                          \
    X(deleteArray)                                                                                                    \
    X(deleteLogicalDrive)                                                                                             \
    X(initializeLogicalDrive)                                                                                         \
    X(setHardDriveWriteCacheEnable)                                                                                   \
    X(getHardDriveWriteCacheEnable)                                                                                   \
    X(setAttendanceMode)                                                                                              \
    X(getEvents)

// Each pointer takes its type from the declared function, so a changed signature shows up at
// compile time. decltype does not evaluate its operand, so the tests need not link against these
// functions.
struct NativeMethods {
#define KELPRA_POINTER(name) decltype(&Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_##name) name = nullptr;
    KELPRA_NATIVE_METHODS(KELPRA_POINTER)
#undef KELPRA_POINTER
};

class KelpraDll {
public:
    // Loads the library afresh (its process-wide state starts over) and finds its exports.
    bool load(std::string& error);
    // Pointers obtained through methods() or library() must not be used after this, as their code
    // or storage goes with the module.
    void unload();
    ~KelpraDll() { unload(); }

    // The reference remains valid across load and unload, but the pointers behind it are null
    // after unload.
    const NativeMethods& methods() const { return native; }
    // The library object as the exported pointer holds it now.
    RaidLib* library() const { return *raidLibSlot; }

private:
    HMODULE module = nullptr;
    NativeMethods native;
    // Address of the library's own variable, not a copy of its value, so library() sees
    // constructDLL set it and destructDLL clear it. It is null until load succeeds, and library()
    // must not be called before then.
    RaidLib** raidLibSlot = nullptr;
};

}  // namespace kelpra::wintest
