// The native methods of com.vexa.sysmgt.arraydesk.dataproc.IRDataProc.
//
// Each method converts its Java arguments, calls one operation of the library object
// `raidLib`, writes its outputs into Java fields and answers a new IRRet built from the
// operation's Ret. Before constructDLL and after destructDLL there is no library object:
// every other method then answers -9 (nothing was carried out) and writes the outputs it
// would write for an operation that filled nothing (count 0, the untouched Progress, empty
// texts). No C++ exception ever unwinds into the virtual machine: running out of memory
// answers -3.
#include "jni/NativeMethods.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "jni/Marshalling.h"
#include "ops/IRLib.h"

using kelpra::jni::newIRRet;
using kelpra::jni::storeInt;
using kelpra::jni::storeProgress;
using kelpra::jni::storeString;
using kelpra::jni::toAddr;
using kelpra::jni::toAddrCollection;

namespace {

Ret noLibrary() { return Ret(RetCode::kNothingDone); }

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
    return answer(env, [&] { return raidLib != nullptr ? operation(*raidLib, toAddr(env, address)) : noLibrary(); });
}

}  // namespace

extern "C" {

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_constructDLL(JNIEnv* env, jobject) {
    return answer(env, [] {
        // A second constructDLL replaces the object rather than losing the first one.
        delete raidLib;
        raidLib = nullptr;
        try {
            raidLib = new IRLib();
        } catch (...) {
            return Ret(RetCode::kNothingDone);
        }
        return Ret(RetCode::kSuccess);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_destructDLL(JNIEnv* env, jobject) {
    return answer(env, [] {
        delete raidLib;
        raidLib = nullptr;
        return Ret(RetCode::kSuccess);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getControllerCount(JNIEnv* env, jobject,
                                                                                                jobject holder) {
    return answer(env, [&] {
        // A library that does not set the count reports 0.
        int count = 0;
        Ret ret = raidLib != nullptr ? raidLib->getControllerCount(count) : noLibrary();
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
        Ret ret = noLibrary();
        if (!xml.allocated())
            ret = Ret(RetCode::kNoMemory);
        else if (raidLib != nullptr)
            ret = raidLib->getControllerConfig(Addr(), xml.pointer());
        // Written whatever the result: on failure the field gets what the buffer holds.
        storeString(env, self, "xmlConfigBuffer", xml.contents());
        return ret;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getProgress(JNIEnv* env, jobject,
                                                                                         jobject address,
                                                                                         jobject progress) {
    return answer(env, [&] {
        Progress state;
        Ret ret = raidLib != nullptr ? raidLib->getControllerProgress(toAddr(env, address), state) : noLibrary();
        storeProgress(env, progress, state);
        return ret;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_getDeviceDriverVersion(JNIEnv* env,
                                                                                                    jobject self,
                                                                                                    jobject address) {
    return answer(env, [&] {
        TextBuffer version;
        Ret ret = noLibrary();
        if (!version.allocated())
            ret = Ret(RetCode::kNoMemory);
        else if (raidLib != nullptr)
            ret = raidLib->getDeviceDriverVersion(toAddr(env, address), version.pointer());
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
// collection that cannot be read whole answers -2 without acting on part of it.
JNIEXPORT jobject JNICALL Java_com_vexa_sysmgt_arraydesk_dataproc_IRDataProc_createLogicalDrive(
    JNIEnv* env, jobject, jobject address, jint level, jobject devices, jint sizeMB) {
    return answer(env, [&] {
        if (raidLib == nullptr)
            return noLibrary();
        const Addr target = toAddr(env, address);
        std::optional<AddrCollection> members = toAddrCollection(env, devices);
        if (!members)
            return Ret(RetCode::kBadRequest);
        return raidLib->createLogicalDrive(target, static_cast<uint32_t>(level), *members,
                                           static_cast<uint32_t>(sizeMB), 0);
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
        std::string events;
        Ret ret = raidLib != nullptr ? raidLib->getEvents(toAddr(env, address), events) : noLibrary();
        // An empty text becomes an empty Java string, never null.
        storeString(env, self, "eventsBuffer", events.c_str());
        return ret;
    });
}

}  // extern "C"
