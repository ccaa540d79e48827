// The native methods of com.vexa.sysmgt.arraydesk.dataproc.IRDataProc.
//
// Each method converts its Java arguments, calls one operation of the library object
// `raidLib`, writes its outputs into Java fields and answers a new IRRet built from the
// operation's Ret. Before constructDLL and after destructDLL there is no library object:
// every other method then answers -9 (nothing was carried out) and writes the outputs it
// would write for an operation that filled nothing (count 0, the untouched Progress, empty
// texts). No C++ exception ever unwinds into the virtual machine: running out of memory
// answers -3.
//
// The Java application calls one method at a time, but a stray second thread must not free
// the configuration tree under another, so the library work of every method runs under one
// process-wide lock, and `raidLib` is read and written only under it. The lock is taken
// after every Java input has been read and released before any output is written: Java
// code that the marshalling calls (a collection's getAddr) may call a native method itself
// without waiting on its own caller.
#include "jni/NativeMethods.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ir/IRBasicLogicalDrive.h"
#include "jni/Marshalling.h"
#include "ops/IRLib.h"
#include "os/jni/Lock.h"

using kelpra::jni::CollectionRead;
using kelpra::jni::newIRRet;
using kelpra::jni::storeInt;
using kelpra::jni::storeProgress;
using kelpra::jni::storeString;
using kelpra::jni::toAddr;
using kelpra::jni::toAddrCollection;

namespace {

Ret noLibrary() { return Ret(RetCode::kNothingDone); }

os::Lock libraryLock;

// Library objects that a later constructDLL replaced. Another native module may still hold
// the pointer it read from `raidLib`, so they stay alive until destructDLL; like `raidLib`'s
// own object, they outlive the exit of the process (the list is never destroyed). Guarded by
// libraryLock.
std::vector<std::unique_ptr<RaidLib>>& replacedLibraries() {
    static auto* replaced = new std::vector<std::unique_ptr<RaidLib>>();
    return *replaced;
}

// Runs work(*raidLib) under the lock; -9 without a library object.
template <typename Work>
Ret withLibrary(Work work) {
    std::lock_guard<os::Lock> hold(libraryLock);
    if (raidLib == nullptr)
        return noLibrary();
    return work(*raidLib);
}

// The text buffer handed to the library by the address of its pointer: one heap byte holding
// the empty string. The library may replace it by a buffer of its own (same allocator);
// whatever the pointer holds at the end is released here.
class TextBuffer {
public:
    TextBuffer() : text(static_cast<char*>(std::malloc(1))) {
        if (text != nullptr)
            *text = '\0';
    }
    ~TextBuffer() { std::free(text); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    bool allocated() const { return text != nullptr; }
    char** pointer() { return &text; }
    // Null when the library released the buffer without a replacement.
    const char* contents() const { return text; }

private:
    char* text;
};

// Runs one method's work and answers its IRRet. A C++ exception from the library or the
// conversions never reaches the virtual machine. The work writes its outputs before the
// result object is made, so no output store runs while a failed creation's exception is
// pending; the Java side sees no difference, as it reads both only after the call.
template <typename Work>
jobject answer(JNIEnv* env, Work work) {
    Ret ret;
    try {
        ret = work();
    } catch (const std::bad_alloc&) {
        ret = Ret(RetCode::kNoMemory);
    } catch (...) {
        ret = Ret(RetCode::kNothingDone);
    }
    return newIRRet(env, ret);
}

// One operation on an address, with no output of its own.
template <typename Operation>
jobject onAddress(JNIEnv* env, jobject address, Operation operation) {
    return answer(env, [&] {
        const Addr target = toAddr(env, address);
        return withLibrary([&](RaidLib& lib) { return operation(lib, target); });
    });
}

}  // namespace

extern "C" {

// A second constructDLL makes a fresh object (debug mask 0, no configuration) and keeps the
// earlier one alive until destructDLL.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_constructDLL(JNIEnv* env, jobject) {
    return answer(env, [] {
        std::lock_guard<os::Lock> hold(libraryLock);
        try {
            // Room for the earlier object first, so that nothing can fail once the new one
            // exists.
            if (raidLib != nullptr)
                replacedLibraries().reserve(replacedLibraries().size() + 1);
            RaidLib* fresh = new IRLib();
            if (raidLib != nullptr)
                replacedLibraries().emplace_back(raidLib);
            raidLib = fresh;
        } catch (...) {
            // Whatever existed before stays as it was.
            return noLibrary();
        }
        return Ret(RetCode::kSuccess);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_destructDLL(JNIEnv* env, jobject) {
    return answer(env, [] {
        std::lock_guard<os::Lock> hold(libraryLock);
        delete raidLib;
        raidLib = nullptr;
        replacedLibraries().clear();
        return Ret(RetCode::kSuccess);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getControllerCount(JNIEnv* env, jobject,
                                                                                                jobject holder) {
    return answer(env, [&] {
        // A library that does not set the count reports 0.
        int count = 0;
        Ret ret = withLibrary([&](RaidLib& lib) { return lib.getControllerCount(count); });
        storeInt(env, holder, "value", count);
        return ret;
    });
}

// The argument plays no part: the document always covers every controller.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getControllerConfig(JNIEnv* env,
                                                                                                 jobject self,
                                                                                                 jobject) {
    return answer(env, [&] {
        TextBuffer xml;
        Ret ret = Ret(RetCode::kNoMemory);
        if (xml.allocated())
            ret = withLibrary([&](RaidLib& lib) { return lib.getControllerConfig(Addr(), xml.pointer()); });
        // Written whatever the result: on failure the field gets what the buffer holds.
        storeString(env, self, "xmlConfigBuffer", xml.contents());
        return ret;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getProgress(JNIEnv* env, jobject,
                                                                                         jobject address,
                                                                                         jobject progress) {
    return answer(env, [&] {
        const Addr target = toAddr(env, address);
        Progress state;
        Ret ret = withLibrary([&](RaidLib& lib) { return lib.getControllerProgress(target, state); });
        storeProgress(env, progress, state);
        return ret;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getDeviceDriverVersion(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jobject address) {
    return answer(env, [&] {
        const Addr target = toAddr(env, address);
        TextBuffer version;
        Ret ret = Ret(RetCode::kNoMemory);
        if (version.allocated())
            ret = withLibrary([&](RaidLib& lib) { return lib.getDeviceDriverVersion(target, version.pointer()); });
        storeString(env, self, "devicedriverversion", version.contents());
        return ret;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setPhysicalDeviceState(JNIEnv* env,
                                                                                                    jobject,
                                                                                                    jobject address,
                                                                                                    jint state) {
    return onAddress(env, address, [&](RaidLib& lib, Addr a) { return lib.setPhysicalDeviceState(a, state); });
}

// level and sizeMB are taken bit for bit as the library's unsigned 32-bit values. A device
// collection that cannot be read whole answers -2 without acting on part of it; one longer
// than any creation takes is refused with the creation's member-count answer before a
// single address is read.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_createLogicalDrive(
    JNIEnv* env, jobject, jobject address, jint level, jobject devices, jint sizeMB) {
    return answer(env, [&] {
        const Addr target = toAddr(env, address);
        AddrCollection members;
        const CollectionRead read =
            toAddrCollection(env, devices, IRBasicLogicalDrive::kMaxCreationMembers, members);
        return withLibrary([&](RaidLib& lib) {
            if (read == CollectionRead::kTooLong)
                return IRBasicLogicalDrive::refusal(IRBasicLogicalDrive::kCreateBadMemberCount);
            if (read != CollectionRead::kRead)
                return Ret(RetCode::kBadRequest);
            return lib.createLogicalDrive(target, static_cast<uint32_t>(level), std::move(members),
                                          static_cast<uint32_t>(sizeMB), 0);
        });
    });
}

// The short mode is sign-extended: -1 reaches the library as -1, not 65535.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_identifyPhysicalDrive(JNIEnv* env, jobject,
                                                                                                   jobject address,
                                                                                                   jshort mode) {
    return onAddress(env, address,
                     [&](RaidLib& lib, Addr a) { return lib.identifyPhysicalDrive(a, static_cast<int>(mode)); });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_deleteArray(JNIEnv* env, jobject,
                                                                                         jobject address) {
    return onAddress(env, address, [](RaidLib& lib, Addr a) { return lib.deleteArray(a); });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_deleteLogicalDrive(JNIEnv* env, jobject,
                                                                                                jobject address) {
    return onAddress(env, address, [](RaidLib& lib, Addr a) { return lib.deleteLogicalDrive(a); });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_initializeLogicalDrive(JNIEnv* env,
                                                                                                    jobject,
                                                                                                    jobject address) {
    return onAddress(env, address, [](RaidLib& lib, Addr a) { return lib.initializeLogicalDrive(a); });
}

// Any boolean byte other than 0 counts as true.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setHardDriveWriteCacheEnable(
    JNIEnv* env, jobject, jobject address, jboolean enable) {
    return onAddress(env, address,
                     [&](RaidLib& lib, Addr a) { return lib.setHardDriveWriteCacheEnable(a, enable != JNI_FALSE); });
}

// The drive's state travels in the result's iSignedReturnValue.
JNIEXPORT jobject JNICALL
Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getHardDriveWriteCacheEnable(JNIEnv* env, jobject, jobject address) {
    return onAddress(env, address, [](RaidLib& lib, Addr a) { return lib.getHardDriveWriteCacheEnable(a); });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_setAttendanceMode(JNIEnv* env, jobject,
                                                                                               jobject address,
                                                                                               jboolean unattended) {
    return onAddress(env, address,
                     [&](RaidLib& lib, Addr a) { return lib.setAttendanceMode(a, unattended != JNI_FALSE); });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getEvents(JNIEnv* env, jobject self,
                                                                                       jobject address) {
    return answer(env, [&] {
        const Addr target = toAddr(env, address);
        std::string events;
        Ret ret = withLibrary([&](RaidLib& lib) { return lib.getEvents(target, events); });
        // An empty text becomes an empty Java string, never null.
        storeString(env, self, "eventsBuffer", events.c_str());
        return ret;
    });
}

}  // extern "C"
