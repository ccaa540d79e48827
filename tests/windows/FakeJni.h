// A Java virtual machine reduced to what the native methods of kelpra.dll touch: objects with
// int, long and reference fields, the few methods the library calls back (IRRet's
// constructor, the collection's getAddrCount and getAddr), strings made from modified UTF-8,
// and a pending-exception flag. Every other slot of the JNI function table records a fault,
// as does an object that the virtual machine never handed out, so a library that starts to
// use more of JNI, or misuses what it uses, fails the test instead of crashing it.
#pragma once

#include <jni.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelpra::wintest {

class FakeJvm;

struct FakeClass;

struct FakeObject {
    FakeClass* type = nullptr;
    std::map<std::string, jint> ints;
    std::map<std::string, jlong> longs;
    std::map<std::string, struct FakeObject*> references;
    std::string utf8;  // the bytes of a string object
};

struct FieldDecl {
    std::string name;
    std::string signature;
};

struct MethodDecl {
    std::string name;
    std::string signature;
    // Called with the receiver and the first argument (an int, or 0 when there is none).
    std::function<jvalue(FakeObject& self, jint argument)> body;
};

struct FakeClass : FakeObject {
    std::string name;
    bool findable = false;
    std::deque<FieldDecl> fields;
    std::deque<MethodDecl> methods;
};

class FakeJvm {
public:
    FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JNIEnv* env() { return &environment; }

    // Classes by JNI name; FindClass finds only classes defined with `findable`.
    FakeClass& defineClass(const std::string& name, bool findable);
    FakeObject& newObject(FakeClass& type);
    static jobject ref(FakeObject& object) { return reinterpret_cast<jobject>(&object); }

    // The Java classes of the application, with the members the library uses.
    FakeObject& newDataProc();
    FakeObject& newAddress(jint adapter, jint array, jint logicalDrive, jint channel, jint device);
    FakeObject& newProgress();
    FakeObject& newIntHolder();
    FakeObject& newCollection(std::vector<FakeObject*> addresses);
    static constexpr jint kUntouchedQualifier = 0x5A5A;  // iSenseCodeQualifier after <init>

    // The object behind a reference the library returned, or null (with a fault) when the
    // virtual machine never made it.
    FakeObject* deref(jobject object, const char* where);
    const std::string& stringField(FakeObject& object, const char* name);

    // Faults found since the last call, each naming what went wrong; cleared by the call.
    std::vector<std::string> takeFaults();
    void fault(std::string what) { faults.push_back(std::move(what)); }
    int getAddrCalls = 0;

    // Used by the function table.
    jclass findClass(const char* name);
    FakeClass* asClass(jclass type, const char* where);
    FakeClass* classOf(jobject object, const char* where);
    FakeObject* newString(std::string utf8);
    bool exceptionPending = false;
    FakeClass* stringClass = nullptr;

private:
    std::deque<FakeClass> classes;
    std::deque<FakeObject> objects;
    std::vector<std::string> faults;
    JNINativeInterface_ table{};
    JNIEnv environment{};
};

// Whether the bytes are modified UTF-8, as NewStringUTF requires: no zero byte, no 4-byte
// sequences, every lead byte followed by its continuation bytes.
bool isModifiedUtf8(const std::string& bytes);

}  // namespace kelpra::wintest
