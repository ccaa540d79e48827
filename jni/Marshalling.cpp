#include "jni/Marshalling.h"

#include <cstddef>
#include <limits>
#include <string>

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

// Length of the modified UTF-8 sequence that starts at text, or 0 when none does.
std::size_t sequenceLength(const unsigned char* text) {
    auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    const unsigned char lead = text[0];
    if (lead >= 0x01 && lead <= 0x7F)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return continuation(text[1]) ? 2 : 0;
    if ((lead & 0xF0) == 0xE0)
        return continuation(text[1]) && continuation(text[2]) ? 3 : 0;
    return 0;
}

// Whether the zero-terminated text is modified UTF-8 throughout. A continuation test stops at
// the terminating zero, so no byte past it is read.
bool isModifiedUtf8(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        std::size_t length = sequenceLength(p);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

// The text with every byte that starts no modified UTF-8 sequence replaced by '?'.
std::string repairedUtf8(const char* text) {
    std::string repaired;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        std::size_t length = sequenceLength(p);
        if (length == 0) {
            repaired.push_back('?');
            ++p;
            continue;
        }
        repaired.append(reinterpret_cast<const char*>(p), length);
        p += length;
    }
    return repaired;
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

std::optional<AddrCollection> toAddrCollection(JNIEnv* env, jobject collection) {
    AddrCollection devices;
    if (collection == nullptr)
        return devices;

    jmethodID count = nullptr;
    jmethodID at = nullptr;
    {
        ObjectClass methods(env, collection);
        count = methodOf(env, methods.type, "getAddrCount", "()J");
        at = methodOf(env, methods.type, "getAddr", kGetAddrSignature);
    }
    if (count == nullptr || at == nullptr)
        return std::nullopt;

    const jlong size = env->CallLongMethod(collection, count);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return std::nullopt;
    }
    // getAddr takes a Java int: an index past its range cannot be asked for.
    constexpr jlong kIndexLimit = static_cast<jlong>(std::numeric_limits<jint>::max()) + 1;
    if (size > kIndexLimit)
        return std::nullopt;

    for (jlong i = 0; i < size; ++i) {
        jobject address = env->CallObjectMethod(collection, at, static_cast<jint>(i));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return std::nullopt;
        }
        if (address == nullptr)
            return std::nullopt;
        devices.add(toAddr(env, address));
        // One local reference per element at a time, however long the collection.
        env->DeleteLocalRef(address);
    }
    return devices;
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

    jstring value = nullptr;
    if (isModifiedUtf8(text)) {
        value = env->NewStringUTF(text);
    } else {
        value = env->NewStringUTF(repairedUtf8(text).c_str());
    }
    if (value == nullptr) {
        // No memory for the string: the field keeps its value and the call carries on.
        env->ExceptionClear();
        return;
    }
    env->SetObjectField(target, field, value);
    env->DeleteLocalRef(value);
}

}  // namespace kelpra::jni
