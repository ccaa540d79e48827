/*
 * Builds a JNI function table over plain C++ objects, so that native methods can run without a
 * real Java virtual machine. Jni* functions fill the slots the library may use, and the rest
 * record a fault. Calls arrive without a machine argument, so they reach the FakeJvm through
 * `current`, and its constructor must run before any of them. A reference is the address of a
 * FakeObject and is checked against `liveObjects` before use, while a field or method id is the
 * address of its declaration. Misuse is collected as fault texts and a Java exception is a single
 * flag; takeFaults hands over both.
 */
#include "tests/windows/FakeJni.h"

#include <cstdarg>
#include <cstring>
#include <set>
#include <utility>

namespace kelpra::wintest {
namespace {

constexpr const char* kRetClass = "com/vexa/sysmgt/arraydesk/dataproc/jni/IRRet";
constexpr const char* kAddrClass = "com/vexa/sysmgt/arraydesk/dataproc/jni/TAddr";
// The one object signature that SetObjectField accepts here; fields of other reference types would
// need their own check.
constexpr const char* kStringSignature = "Ljava/lang/String;";
constexpr jint kUnwritten = -7777;  // what a field holds until the library stores into it

// The test runs on one thread; the function table reaches its virtual machine through this.
FakeJvm* current = nullptr;
// Addresses of the classes and objects made by the current machine. References are looked up here
// by value, so a wild pointer is reported without being read.
std::set<const void*> liveObjects;

// One instance exists per slot, so the fault can name the slot by its index in the table, counted
// from 0 (GetVersion, for example, is 4). The null answer lets the caller carry on until the test
// collects the fault.
template <std::size_t Slot>
void* JNICALL unexpectedSlot(JNIEnv*, ...) {
    current->fault("JNI function slot " + std::to_string(Slot) + " is not one the library may call");
    return nullptr;
}

// Expands to one assignment per index: slots[0] gets unexpectedSlot<0>, slots[1] gets
// unexpectedSlot<1>, and so on to the end of the table.
template <std::size_t... Slots>
void fillUnexpected(void** slots, std::index_sequence<Slots...>) {
    ((slots[Slots] = reinterpret_cast<void*>(&unexpectedSlot<Slots>)), ...);
}

// JNI permits few calls while an exception is pending. Functions that need a clear state call this
// first and give up on false; ExceptionCheck, ExceptionClear and DeleteLocalRef skip it because
// they are legal then.
bool noPendingException(const char* function) {
    if (!current->exceptionPending)
        return true;
    current->fault(std::string(function) + " called with a Java exception pending");
    return false;
}

// Finds an id by comparing addresses, without reading through it, so an arbitrary value gives
// null. This relies on the declarations staying where they are, which a deque guarantees when
// elements are added at its end.
template <typename Decl>
const Decl* declOf(const std::deque<Decl>& decls, const void* id) {
    for (const Decl& decl : decls) {
        if (&decl == id)
            return &decl;
    }
    return nullptr;
}

// The field of the object's class with that id and signature, and the object in `target`;
// null (with a fault) for anything else, or while an exception is pending.
const FieldDecl* fieldOf(jobject object, jfieldID id, const char* signature, const char* where, FakeObject** target) {
    if (!noPendingException(where))
        return nullptr;
    FakeClass* type = current->classOf(object, where);
    if (type == nullptr)
        return nullptr;
    // Ids belong to one FakeClass. The new... methods define a class on each call, so an id taken
    // from one address object is a fault on another, even though both classes carry the same name.
    const FieldDecl* field = declOf(type->fields, id);
    if (field == nullptr || field->signature != signature) {
        current->fault(std::string(where) + ": field id not of the object's class with signature " + signature);
        return nullptr;
    }
    *target = current->deref(object, where);
    return field;
}

const MethodDecl* methodOf(FakeClass* type, jmethodID id, const char* where) {
    const MethodDecl* method = type != nullptr ? declOf(type->methods, id) : nullptr;
    if (method == nullptr && type != nullptr)
        current->fault(std::string(where) + ": method id not of the object's class");
    return method;
}

// The first argument of a method whose signature starts with "(I", else 0.
jint intArgument(const MethodDecl& method, va_list arguments) {
    // The argument may be read only if the caller passed one: "(I)L..." takes an int from the
    // list, while "()J" must leave the list alone and gives 0.
    return method.signature.rfind("(I", 0) == 0 ? va_arg(arguments, jint) : 0;
}

jclass JNICALL jniFindClass(JNIEnv*, const char* name) {
    if (!noPendingException("FindClass"))
        return nullptr;
    jclass found = current->findClass(name);
    // A failed lookup is an ordinary Java outcome, so it raises the flag instead of recording a
    // fault. It becomes a fault only if the library calls on, or returns, without clearing it.
    if (found == nullptr)
        current->exceptionPending = true;  // NoClassDefFoundError
    return found;
}

jclass JNICALL jniGetObjectClass(JNIEnv*, jobject object) {
    if (!noPendingException("GetObjectClass"))
        return nullptr;
    return reinterpret_cast<jclass>(current->classOf(object, "GetObjectClass"));
}

// The member of that name and signature declared by the class, or null with a pending
// NoSuchFieldError or NoSuchMethodError.
template <typename Decl>
Decl* lookUp(jclass type, std::deque<Decl> FakeClass::*members, const char* name, const char* signature,
             const char* where) {
    if (!noPendingException(where))
        return nullptr;
    FakeClass* declaring = current->asClass(type, where);
    if (declaring == nullptr)
        return nullptr;
    // `members` selects the fields or the methods of the class. The address of the matching
    // declaration becomes the id, and both name and signature must match, as in JNI.
    for (Decl& member : declaring->*members) {
        if (member.name == name && member.signature == signature)
            return &member;
    }
    current->exceptionPending = true;
    return nullptr;
}

jfieldID JNICALL jniGetFieldID(JNIEnv*, jclass type, const char* name, const char* signature) {
    return reinterpret_cast<jfieldID>(lookUp(type, &FakeClass::fields, name, signature, "GetFieldID"));
}

jmethodID JNICALL jniGetMethodID(JNIEnv*, jclass type, const char* name, const char* signature) {
    return reinterpret_cast<jmethodID>(lookUp(type, &FakeClass::methods, name, signature, "GetMethodID"));
}

jobject JNICALL jniNewObjectV(JNIEnv*, jclass type, jmethodID id, va_list arguments) {
    if (!noPendingException("NewObject"))
        return nullptr;
    FakeClass* declaring = current->asClass(type, "NewObject");
    const MethodDecl* constructor = methodOf(declaring, id, "NewObject");
    // A method id that belongs to the class but is not a constructor makes no object.
    if (constructor == nullptr || constructor->name != "<init>")
        return nullptr;
    // The object exists before the constructor body runs, because the body fills in the fields of
    // the receiver it is given.
    FakeObject& made = current->newObject(*declaring);
    constructor->body(made, intArgument(*constructor, arguments));
    return FakeJvm::ref(made);
}

jvalue callMethod(jobject object, jmethodID id, char returnType, const char* where, va_list arguments) {
    jvalue none{};
    if (!noPendingException(where))
        return none;
    const MethodDecl* method = methodOf(current->classOf(object, where), id, where);
    if (method == nullptr)
        return none;
    // The character after ')' is the return type: in "()J" it is 'J', in "(I)Lcom/..." it is 'L'.
    // Comparing it with the called function catches, say, CallLongMethod on getAddr, whose result
    // would be read from the wrong union member.
    if (method->signature.empty() || method->signature[method->signature.find(')') + 1] != returnType) {
        current->fault(std::string(where) + " on " + method->name + method->signature);
        return none;
    }
    return method->body(*current->deref(object, where), intArgument(*method, arguments));
}

jlong JNICALL jniCallLongMethodV(JNIEnv*, jobject object, jmethodID id, va_list arguments) {
    return callMethod(object, id, 'J', "CallLongMethod", arguments).j;
}

jobject JNICALL jniCallObjectMethodV(JNIEnv*, jobject object, jmethodID id, va_list arguments) {
    return callMethod(object, id, 'L', "CallObjectMethod", arguments).l;
}

jint JNICALL jniGetIntField(JNIEnv*, jobject object, jfieldID id) {
    FakeObject* target = nullptr;
    const FieldDecl* field = fieldOf(object, id, "I", "GetIntField", &target);
    // The map creates a missing entry as 0, so a declared field that was never set reads as 0,
    // like a Java int.
    return field != nullptr ? target->ints[field->name] : 0;
}

void JNICALL jniSetIntField(JNIEnv*, jobject object, jfieldID id, jint value) {
    FakeObject* target = nullptr;
    if (const FieldDecl* field = fieldOf(object, id, "I", "SetIntField", &target))
        target->ints[field->name] = value;
}

void JNICALL jniSetLongField(JNIEnv*, jobject object, jfieldID id, jlong value) {
    FakeObject* target = nullptr;
    if (const FieldDecl* field = fieldOf(object, id, "J", "SetLongField", &target))
        target->longs[field->name] = value;
}

void JNICALL jniSetObjectField(JNIEnv*, jobject object, jfieldID id, jobject value) {
    FakeObject* target = nullptr;
    const FieldDecl* field = fieldOf(object, id, kStringSignature, "SetObjectField", &target);
    if (field == nullptr)
        return;
    // A null value is legal and is stored as null, which stringField later shows as "<null>".
    FakeObject* stored = value != nullptr ? current->deref(value, "SetObjectField value") : nullptr;
    if (stored != nullptr && stored->type != current->stringClass)
        current->fault("SetObjectField stores a non-string into " + field->name);
    target->references[field->name] = stored;
}

jstring JNICALL jniNewStringUTF(JNIEnv*, const char* bytes) {
    if (!noPendingException("NewStringUTF"))
        return nullptr;
    if (bytes == nullptr) {
        current->fault("NewStringUTF with a null text");
        return nullptr;
    }
    // The string is still made after the fault, so the test can also compare the bytes the library
    // passed.
    if (!isModifiedUtf8(bytes))
        current->fault("NewStringUTF with bytes that are not modified UTF-8");
    return reinterpret_cast<jstring>(current->newString(bytes));
}

// Supplementary characters arrive as surrogate pairs and go out as two 3-byte sequences,
// which is what modified UTF-8 makes of them.
jstring JNICALL jniNewString(JNIEnv*, const jchar* units, jsize length) {
    if (!noPendingException("NewString"))
        return nullptr;
    std::string utf8;
    for (jsize i = 0; i < length; ++i) {
        // For example, 0x41 stays one byte, 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC. The
        // surrogate 0xD83D becomes ED A0 BD.
        const unsigned unit = units[i];
        // Zero is kept out of the one-byte form and falls to the next branch, which writes C0 80.
        // Modified UTF-8 has no zero byte inside a string.
        if (unit != 0 && unit < 0x80) {
            utf8.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return reinterpret_cast<jstring>(current->newString(std::move(utf8)));
}

// Null is accepted, as JNI allows. For other references only the validity is checked: the object
// stays alive, so the test can still read it after the native method returns.
void JNICALL jniDeleteLocalRef(JNIEnv*, jobject object) {
    if (object != nullptr)
        current->deref(object, "DeleteLocalRef");
}

jboolean JNICALL jniExceptionCheck(JNIEnv*) { return current->exceptionPending ? JNI_TRUE : JNI_FALSE; }

void JNICALL jniExceptionClear(JNIEnv*) { current->exceptionPending = false; }

}  // namespace

// Steps from lead byte to lead byte. A length of 0 marks a byte that cannot start a sequence here:
// zero, a stray continuation byte, 0xF0 and above, or a lead whose continuation bytes are absent.
// C0 80 and ED A0 BD pass, while F0 9F 98 80 fails at its first byte.
bool isModifiedUtf8(const std::string& bytes) {
    // The bounds check comes first, so a sequence cut off at the end of the text is rejected
    // without reading past it.
    auto continuation = [&](std::size_t i) { return i < bytes.size() && (bytes[i] & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        if (lead >= 0x01 && lead <= 0x7F)
            length = 1;
        else if ((lead & 0xE0) == 0xC0 && continuation(i + 1))
            length = 2;
        else if ((lead & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2))
            length = 3;
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

FakeJvm::FakeJvm() {
    // The newest machine takes over the global state, and clearing the set makes references from
    // an earlier one invalid. Only one machine can therefore be in use at a time.
    current = this;
    liveObjects.clear();
    constexpr std::size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void*);
    void* slots[kSlots];
    // Fills the whole table first and sets the supported functions afterwards; in the other order
    // they would be overwritten. The copy treats the table as a plain array of pointers.
    fillUnexpected(slots, std::make_index_sequence<kSlots>());
    std::memcpy(&table, slots, sizeof table);
    table.FindClass = jniFindClass;
    table.GetObjectClass = jniGetObjectClass;
    table.GetFieldID = jniGetFieldID;
    table.GetMethodID = jniGetMethodID;
    // The C++ wrappers of jni.h pass the arguments of NewObject and Call*Method on as a va_list.
    table.NewObjectV = jniNewObjectV;
    table.CallLongMethodV = jniCallLongMethodV;
    table.CallObjectMethodV = jniCallObjectMethodV;
    table.GetIntField = jniGetIntField;
    table.SetIntField = jniSetIntField;
    table.SetLongField = jniSetLongField;
    table.SetObjectField = jniSetObjectField;
    table.NewStringUTF = jniNewStringUTF;
    table.NewString = jniNewString;
    table.DeleteLocalRef = jniDeleteLocalRef;
    table.ExceptionCheck = jniExceptionCheck;
    table.ExceptionClear = jniExceptionClear;
    environment.functions = &table;

    // newString makes its objects from this class and SetObjectField compares against it, so it
    // has to exist before the library is called.
    stringClass = &defineClass("java/lang/String", true);
    FakeClass& ret = defineClass(kRetClass, true);
    for (const char* name : {"iReturnCode", "iAPIReturnCode", "iIOCTLReturnCode", "iRetryNumber",
                             "iunSignedReturnValue", "iSignedReturnValue", "iIOCStatus", "iSCSIState", "iSCSIStatus",
                             "iSenseDataErrorCode", "iSenseKey", "iSenseCode", "iSenseCodeQualifier"})
        ret.fields.push_back({name, "I"});
    ret.fields.push_back({"lIOCLogInfo", "J"});
    // Starts the int fields and the long at -7777, so a test that expects 0 also proves that the
    // library wrote the field.
    ret.methods.push_back({"<init>", "()V", [](FakeObject& self, jint) {
                               for (const FieldDecl& field : self.type->fields) {
                                   if (field.signature == "I")
                                       self.ints[field.name] = kUnwritten;
                               }
                               // Comes after the loop because the loop has just given this field
                               // -7777 too. The distinct value lets a test show that the library
                               // leaves the qualifier alone.
                               self.ints["iSenseCodeQualifier"] = kUntouchedQualifier;
                               self.longs["lIOCLogInfo"] = kUnwritten;
                               return jvalue{};
                           }});
}

// The reference stays valid while more classes are added, since the deque does not move its
// elements. Classes enter the same set as instances, so deref accepts a jclass as well.
FakeClass& FakeJvm::defineClass(const std::string& name, bool findable) {
    FakeClass& type = classes.emplace_back();
    type.name = name;
    type.findable = findable;
    liveObjects.insert(&type);
    return type;
}

FakeObject& FakeJvm::newObject(FakeClass& type) {
    FakeObject& object = objects.emplace_back();
    object.type = &type;
    liveObjects.insert(&object);
    return object;
}

jclass FakeJvm::findClass(const char* name) {
    for (FakeClass& type : classes) {
        // Classes made for a single object are not findable, so FindClass fails for them and the
        // library has to reach them through GetObjectClass.
        if (type.findable && type.name == name)
            return reinterpret_cast<jclass>(static_cast<FakeObject*>(&type));
    }
    return nullptr;
}

FakeObject* FakeJvm::deref(jobject object, const char* where) {
    auto* candidate = reinterpret_cast<FakeObject*>(object);
    if (object == nullptr || liveObjects.count(candidate) == 0) {
        fault(std::string(where) + " on a reference the virtual machine never handed out");
        return nullptr;
    }
    return candidate;
}

// Looks the object up among the known classes before treating it as one, so an instance passed as
// a class is a fault and not a bad cast. If deref has already failed, no second fault is added.
FakeClass* FakeJvm::asClass(jclass type, const char* where) {
    FakeObject* object = deref(type, where);
    for (FakeClass& known : classes) {
        if (static_cast<FakeObject*>(&known) == object)
            return &known;
    }
    if (object != nullptr)
        fault(std::string(where) + " on an object that is not a class");
    return nullptr;
}

FakeClass* FakeJvm::classOf(jobject object, const char* where) {
    FakeObject* target = deref(object, where);
    return target != nullptr ? target->type : nullptr;
}

FakeObject* FakeJvm::newString(std::string utf8) {
    FakeObject& text = newObject(*stringClass);
    text.utf8 = std::move(utf8);
    return &text;
}

// The text fields are declared but hold nothing, so each reads as "<null>" until the library
// stores a string.
FakeObject& FakeJvm::newDataProc() {
    static const char* const kTexts[] = {"xmlConfigBuffer", "devicedriverversion", "eventsBuffer"};
    FakeClass& type = defineClass("com/vexa/sysmgt/arraydesk/dataproc/IRDataProc", false);
    for (const char* name : kTexts) type.fields.push_back({name, kStringSignature});
    return newObject(type);
}

FakeObject& FakeJvm::newAddress(jint adapter, jint array, jint logicalDrive, jint channel, jint device) {
    FakeClass& type = defineClass(kAddrClass, false);
    for (const char* name : {"adapter", "array", "logicalDrive", "channel", "device"})
        type.fields.push_back({name, "I"});
    FakeObject& address = newObject(type);
    address.ints = {{"adapter", adapter}, {"array", array}, {"logicalDrive", logicalDrive},
                    {"channel", channel}, {"device", device}};
    return address;
}

FakeObject& FakeJvm::newProgress() {
    FakeClass& type = defineClass("TProgress", false);
    FakeObject& progress = newObject(type);
    for (const char* name : {"type", "logicalDrive", "status", "percent"}) {
        type.fields.push_back({name, "I"});
        // Starts at -7777, so a field that the library skips cannot pass for a 0 it wrote.
        progress.ints[name] = kUnwritten;
    }
    return progress;
}

FakeObject& FakeJvm::newIntHolder() {
    FakeClass& type = defineClass("TIntHolder", false);
    type.fields.push_back({"value", "I"});
    FakeObject& holder = newObject(type);
    holder.ints["value"] = kUnwritten;
    return holder;
}

FakeObject& FakeJvm::newCollection(std::vector<FakeObject*> addresses) {
    FakeClass& type = defineClass("TAddrCollection", false);
    // Both method bodies outlive this call inside the class, so they share ownership of the list.
    // The addresses themselves still belong to the machine.
    auto shared = std::make_shared<std::vector<FakeObject*>>(std::move(addresses));
    type.methods.push_back({"getAddrCount", "()J", [shared](FakeObject&, jint) {
                                jvalue count{};
                                count.j = static_cast<jlong>(shared->size());
                                return count;
                            }});
    type.methods.push_back({"getAddr", std::string("(I)L") + kAddrClass + ";", [this, shared](FakeObject&, jint i) {
                                ++getAddrCalls;
                                jvalue address{};
                                // With two addresses, indexes 0 and 1 give references; 2 or -1
                                // raises the flag and gives null, as a Java collection would
                                // throw.
                                if (i >= 0 && static_cast<std::size_t>(i) < shared->size())
                                    address.l = ref(*(*shared)[static_cast<std::size_t>(i)]);
                                else
                                    exceptionPending = true;  // IndexOutOfBoundsException
                                return address;
                            }});
    return newObject(type);
}

// Returns "<null>" for a field that is unset or null, which keeps it apart from a stored empty
// string. The reference points into the string object or at a static text, so it outlives the
// call.
const std::string& FakeJvm::stringField(FakeObject& object, const char* name) {
    static const std::string kNull = "<null>";
    FakeObject* text = object.references[name];
    return text != nullptr ? text->utf8 : kNull;
}

std::vector<std::string> FakeJvm::takeFaults() {
    // A leftover exception would be thrown in Java once the native method returned, so it counts
    // as a fault. Clearing the flag and the list keeps one call's trouble out of the next call's
    // result.
    if (exceptionPending)
        faults.push_back("a Java exception is left pending when the native method returns");
    exceptionPending = false;
    return std::exchange(faults, {});
}

}  // namespace kelpra::wintest
