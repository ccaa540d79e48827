#include "jni/Marshalling.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <cstring>
#include <string>

#include "lib/Utf8.h"

namespace kelpra::jni {
namespace {

constexpr const char* kIntSignature = "I";
constexpr const char* kLongSignature = "J";
constexpr const char* kStringSignature = "Ljava/lang/String;";
constexpr const char* kGetAddrSignature = "(I)Lcom/vexa/sysmgt/arraydesk/dataproc/jni/TAddr;";

// The field id on the object's own class, or null (lookup error cleared) when it has none.
jfieldID fieldOf(JNIEnv* env, jclass type, const char* name, const char* signature) {
    jfieldID field = env->GetFieldID(type, name, signature);
    if (field == nullptr)
        env->ExceptionClear();
    return field;
}

jmethodID methodOf(JNIEnv* env, jclass type, const char* name, const char* signature) {
    jmethodID method = env->GetMethodID(type, name, signature);
    if (method == nullptr)
        env->ExceptionClear();
    return method;
}

// The class of a non-null object, released when the scope ends.
class ObjectClass {
public:
    ObjectClass(JNIEnv* jniEnv, jobject object) : env(jniEnv), type(jniEnv->GetObjectClass(object)) {}
    ~ObjectClass() { env->DeleteLocalRef(type); }
    ObjectClass(const ObjectClass&) = delete;
    ObjectClass& operator=(const ObjectClass&) = delete;

    void setInt(jobject object, const char* name, int32_t value) const {
        if (jfieldID field = fieldOf(env, type, name, kIntSignature))
            env->SetIntField(object, field, static_cast<jint>(value));
    }

    void readInt(jobject object, const char* name, uint32_t& id) const {
        if (jfieldID field = fieldOf(env, type, name, kIntSignature))
            id = static_cast<uint32_t>(env->GetIntField(object, field));
    }

    JNIEnv* const env;
    const jclass type;
};

// The text as UTF-16, by the library's one rule for outgoing texts: well-formed UTF-8 whole
// (a character beyond U+FFFF as its surrogate pair), each other byte as '?'. Going through
// UTF-16 spares the virtual machine's modified UTF-8, which spells such characters as two
// three-byte surrogates rather than as the four bytes that UTF-8 has.
std::u16string toUtf16(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t n = std::strlen(text);
    std::u16string converted;
    converted.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const utf8::Step step = utf8::next(bytes + i, n - i);
        i += step.length;
        if (step.character < 0x10000) {
            converted.push_back(static_cast<char16_t>(step.character));
            continue;
        }
        const char32_t offset = step.character - 0x10000;
        converted.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
        converted.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return converted;
}

}  // namespace

jobject newIRRet(JNIEnv* env, const Ret& ret) {
    jclass type = env->FindClass(kIRRetClass);
    if (type == nullptr)
        return nullptr;
    jmethodID constructor = env->GetMethodID(type, "<init>", "()V");
    jobject result = constructor != nullptr ? env->NewObject(type, constructor) : nullptr;
    env->DeleteLocalRef(type);
    if (result == nullptr)
        return nullptr;

    ObjectClass fields(env, result);
    fields.setInt(result, "iReturnCode", ret.GetReturnCode());
    fields.setInt(result, "iAPIReturnCode", ret.GetAPIReturnCode());
    fields.setInt(result, "iIOCTLReturnCode", ret.GetIOCTLReturnCode());
    fields.setInt(result, "iRetryNumber", ret.GetRetryNumber());
    fields.setInt(result, "iunSignedReturnValue", static_cast<int32_t>(ret.GetUnsignedReturnValue()));
    fields.setInt(result, "iSignedReturnValue", ret.GetSignedReturnValue());
    fields.setInt(result, "iIOCStatus", ret.getIOCStatus());
    // The log information is unsigned: 0x80000001 reads as 2147483649 in Java, not negative.
    if (jfieldID logInfo = fieldOf(env, fields.type, "lIOCLogInfo", kLongSignature))
        env->SetLongField(result, logInfo, static_cast<jlong>(ret.getIOCLogInfo()));
    fields.setInt(result, "iSCSIState", ret.getSCSIState());
    fields.setInt(result, "iSCSIStatus", ret.getSCSIStatus());
    fields.setInt(result, "iSenseDataErrorCode", ret.getSenseDataError());
    fields.setInt(result, "iSenseKey", ret.getSenseKey());
    fields.setInt(result, "iSenseCode", ret.getSenseCode());
    return result;
}

Addr toAddr(JNIEnv* env, jobject address) {
    Addr result;
    if (address == nullptr)
        return result;
    uint32_t adapter = Addr::kNone, array = Addr::kNone, logicalDrive = Addr::kNone;
    uint32_t channel = Addr::kNone, device = Addr::kNone;
    ObjectClass fields(env, address);
    fields.readInt(address, "adapter", adapter);
    fields.readInt(address, "array", array);
    fields.readInt(address, "logicalDrive", logicalDrive);
    fields.readInt(address, "channel", channel);
    fields.readInt(address, "device", device);
    return Addr(adapter, array, logicalDrive, channel, device);
}

CollectionRead toAddrCollection(JNIEnv* env, jobject collection, std::size_t limit, AddrCollection& devices) {
    if (collection == nullptr)
        return CollectionRead::kRead;

    jmethodID count = nullptr;
    jmethodID at = nullptr;
    {
        ObjectClass methods(env, collection);
        count = methodOf(env, methods.type, "getAddrCount", "()J");
        at = methodOf(env, methods.type, "getAddr", kGetAddrSignature);
    }
    if (count == nullptr || at == nullptr)
        return CollectionRead::kUnreadable;

    const jlong size = env->CallLongMethod(collection, count);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return CollectionRead::kUnreadable;
    }
    // getAddr takes a Java int: no index past its range can be asked for, whatever the limit.
    constexpr std::size_t kIndexLimit = static_cast<std::size_t>(std::numeric_limits<jint>::max()) + 1;
    if (size > 0 && static_cast<unsigned long long>(size) > std::min(limit, kIndexLimit))
        return CollectionRead::kTooLong;

    for (jlong i = 0; i < size; ++i) {
        jobject address = env->CallObjectMethod(collection, at, static_cast<jint>(i));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return CollectionRead::kUnreadable;
        }
        if (address == nullptr)
            return CollectionRead::kUnreadable;
        devices.add(toAddr(env, address));
        // One local reference per element at a time, however long the collection.
        env->DeleteLocalRef(address);
    }
    return CollectionRead::kRead;
}

void storeProgress(JNIEnv* env, jobject target, const Progress& progress) {
    if (target == nullptr)
        return;
    ObjectClass fields(env, target);
    fields.setInt(target, "type", progress.getType());
    fields.setInt(target, "logicalDrive", progress.getLogicalDrive());
    fields.setInt(target, "status", progress.getStatus());
    fields.setInt(target, "percent", progress.getPercent());
}

void storeInt(JNIEnv* env, jobject target, const char* name, int32_t value) {
    if (target == nullptr)
        return;
    ObjectClass fields(env, target);
    fields.setInt(target, name, value);
}

void storeString(JNIEnv* env, jobject target, const char* name, const char* text) {
    if (target == nullptr)
        return;
    if (text == nullptr)
        text = "";
    jfieldID field = nullptr;
    {
        ObjectClass fields(env, target);
        field = fieldOf(env, fields.type, name, kStringSignature);
    }
    if (field == nullptr)
        return;

    const std::u16string converted = toUtf16(text);
    // A Java string holds at most the largest jsize of UTF-16 units.
    const auto length = static_cast<jsize>(std::min<std::size_t>(converted.size(), std::numeric_limits<jsize>::max()));
    static_assert(sizeof(jchar) == sizeof(char16_t));
    jstring value = env->NewString(reinterpret_cast<const jchar*>(converted.data()), length);
    if (value == nullptr) {
        // No memory for the string: the field keeps its value and the call carries on.
        env->ExceptionClear();
        return;
    }
    env->SetObjectField(target, field, value);
    env->DeleteLocalRef(value);
}

}  // namespace kelpra::jni
