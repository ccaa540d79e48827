// One Java virtual machine per test process, created on first use, with the library's Java
// classes and the test fixtures on its class path (KELPRA_TEST_CLASS_PATH).
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <cstdint>
#include <string>

namespace kelpra::test {

inline JNIEnv* javaEnv() {
    static JNIEnv* env = [] {
        static std::string classPath = std::string("-Djava.class.path=") + KELPRA_TEST_CLASS_PATH;
        JavaVMOption options[3];
        options[0].optionString = classPath.data();
        // Every JNI call the library makes is checked; a misuse aborts the test.
        options[1].optionString = const_cast<char*>("-Xcheck:jni");
        // No performance data file, which the virtual machine would keep in /tmp whatever TMPDIR says.
        options[2].optionString = const_cast<char*>("-XX:-UsePerfData");
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 3;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* vm = nullptr;
        JNIEnv* created = nullptr;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &args) != JNI_OK)
            return static_cast<JNIEnv*>(nullptr);
        return created;
    }();
    return env;
}

// The base of every test that talks to the virtual machine: local references made by a test
// are released with its frame, and no test may leave an exception pending.
class JavaTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = javaEnv();
        ASSERT_NE(env, nullptr) << "no Java virtual machine";
        ASSERT_EQ(env->PushLocalFrame(64), 0);
    }
    void TearDown() override {
        if (env == nullptr)
            return;
        EXPECT_FALSE(env->ExceptionCheck()) << "an exception was left pending";
        env->ExceptionClear();
        env->PopLocalFrame(nullptr);
    }

    jobject newObject(const char* className) {
        jclass type = env->FindClass(className);
        EXPECT_NE(type, nullptr) << className;
        if (type == nullptr)
            return nullptr;
        return env->NewObject(type, env->GetMethodID(type, "<init>", "()V"));
    }

    jobject newAddr(int32_t adapter, int32_t array, int32_t logicalDrive, int32_t channel, int32_t device) {
        jobject address = newObject("com/vexa/sysmgt/arraydesk/dataproc/jni/TAddr");
        setInt(address, "adapter", adapter);
        setInt(address, "array", array);
        setInt(address, "logicalDrive", logicalDrive);
        setInt(address, "channel", channel);
        setInt(address, "device", device);
        return address;
    }

    jfieldID field(jobject object, const char* name, const char* signature) {
        jclass type = env->GetObjectClass(object);
        jfieldID id = env->GetFieldID(type, name, signature);
        env->DeleteLocalRef(type);
        EXPECT_NE(id, nullptr) << name;
        return id;
    }

    int32_t getInt(jobject object, const char* name) { return env->GetIntField(object, field(object, name, "I")); }
    void setInt(jobject object, const char* name, int32_t value) {
        env->SetIntField(object, field(object, name, "I"), value);
    }
    int64_t getLong(jobject object, const char* name) { return env->GetLongField(object, field(object, name, "J")); }
    void setLong(jobject object, const char* name, int64_t value) {
        env->SetLongField(object, field(object, name, "J"), value);
    }

    // The String field as modified UTF-8 bytes; "<null>" for a null field.
    std::string getText(jobject object, const char* name) {
        auto text = static_cast<jstring>(env->GetObjectField(object, field(object, name, "Ljava/lang/String;")));
        if (text == nullptr)
            return "<null>";
        const char* bytes = env->GetStringUTFChars(text, nullptr);
        std::string result(bytes);
        env->ReleaseStringUTFChars(text, bytes);
        return result;
    }
    // The String field as UTF-16 units; u"<null>" for a null field.
    std::u16string getChars(jobject object, const char* name) {
        auto text = static_cast<jstring>(env->GetObjectField(object, field(object, name, "Ljava/lang/String;")));
        if (text == nullptr)
            return u"<null>";
        const jsize length = env->GetStringLength(text);
        std::u16string result(static_cast<std::size_t>(length), u'\0');
        env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(result.data()));
        env->DeleteLocalRef(text);
        return result;
    }
    void setText(jobject object, const char* name, const char* value) {
        env->SetObjectField(object, field(object, name, "Ljava/lang/String;"),
                            value != nullptr ? env->NewStringUTF(value) : nullptr);
    }

    JNIEnv* env = nullptr;
};

}  // namespace kelpra::test
