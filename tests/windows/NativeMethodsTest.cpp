// The sixteen native methods of kelpra.dll, called as the Java virtual machine calls them,
// and the exported C++ interface, on every device map scenario: before constructDLL, on the
// empty tree, after the configuration was read (every port's driver request fails, as no
// driver answers), and after destructDLL.
#include <cstdlib>
#include <string>

#include "tests/windows/FakeJni.h"
#include "tests/windows/KelpraDll.h"
#include "tests/windows/PortDevices.h"
#include "tests/windows/RegistryScenario.h"
#include "tests/windows/Runner.h"
#include "tests/windows/XmlDocument.h"

namespace kelpra::wintest {
namespace {

// Expected from the address methods, the count and the configuration while raidLib is null.
constexpr jint kNothingDone = -9;
// Expected once the library object exists but the address leads to nothing.
constexpr jint kNoObject = -2;
constexpr uint32_t kResultLines = 0x0400;  // the transport's "Return Code = " line

// The fields are in the order newAddress takes them. In the table below 255 stands for an id that
// is not given, so {0, 255, 255, 0, 255} is channel 0 of adapter 0.
struct Address {
    jint adapter, array, logicalDrive, channel, device;
};

// An adapter, a channel, a device, an array, a logical drive, no ids at all, an adapter past
// the port table and ids of -1: no object at any of them while no controller answers.
constexpr Address kAddresses[] = {
    {0, 255, 255, 255, 255}, {0, 255, 255, 0, 255}, {0, 255, 255, 0, 0}, {0, 0, 255, 255, 255},
    {0, 0, 0, 255, 255},     {255, 255, 255, 255, 255}, {40, 255, 255, 255, 255}, {-1, -1, -1, -1, -1},
};

// The second entry of the table, for example, gives "address 0/255/255 0:255".
std::string describe(const Address& a) {
    return "address " + std::to_string(a.adapter) + "/" + std::to_string(a.array) + "/" +
           std::to_string(a.logicalDrive) + " " + std::to_string(a.channel) + ":" + std::to_string(a.device);
}

// One scenario's registry, port devices, freshly loaded kelpra.dll and virtual machine.
class Session {
public:
    // The registry and the port devices are in place before the library is loaded, so from its
    // first instruction on it meets the complete scenario.
    explicit Session(const Scenario& s) : scenario(s) {
        std::string error;
        require(installScenario(scenario, error), error);
        require(ports.hold(error), error);
        require(dll.load(error), error);
    }

    const NativeMethods& call() const { return dll.methods(); }
    // The same object receives every call, so text that a method stores in it can be read back
    // from dataProc afterwards.
    jobject self() { return FakeJvm::ref(dataProc); }
    // Each call makes a new object with a class of its own, so a field id the library kept from an
    // earlier address would be reported as a fault.
    jobject address(const Address& a) {
        return FakeJvm::ref(jvm.newAddress(a.adapter, a.array, a.logicalDrive, a.channel, a.device));
    }

    // The result object: an IRRet carrying `code` and zeros, the qualifier as <init> left it.
    void expectRet(jobject result, jint code, const std::string& method) {
        Context context(method);
        // Faults are collected first, so they are reported under the method that caused them even
        // when there is no usable result to examine.
        for (const std::string& fault : jvm.takeFaults()) fail(fault);
        FakeObject* ret = jvm.deref(result, "the result");
        if (!expectTrue(ret != nullptr, "no result object"))
            return;
        expectEqual(ret->type->name, std::string("com/vexa/sysmgt/arraydesk/dataproc/jni/IRRet"), "result class");
        expectEqual(ret->ints["iReturnCode"], code, "iReturnCode");
        // <init> left these at -7777, so 0 here means that the library stored it.
        for (const char* field : {"iAPIReturnCode", "iIOCTLReturnCode", "iRetryNumber", "iunSignedReturnValue",
                                  "iSignedReturnValue", "iIOCStatus", "iSCSIState", "iSCSIStatus",
                                  "iSenseDataErrorCode", "iSenseKey", "iSenseCode"})
            expectEqual(ret->ints[field], 0, field);
        expectEqual(ret->longs["lIOCLogInfo"], 0, "lIOCLogInfo");
        // Still the constructor's value: the test expects the library not to write this field.
        expectEqual(ret->ints["iSenseCodeQualifier"], FakeJvm::kUntouchedQualifier, "iSenseCodeQualifier");
    }

    // Every method that works on an address, at each address; nothing is found.
    void expectAddressMethods(jint code) {
        for (const Address& a : kAddresses) {
            Context context(describe(a));
            // A fresh object has -7777 in its fields, so the values 0, 0, 57 and 0 checked below
            // must come from this call, even though it finds nothing.
            FakeObject& progress = jvm.newProgress();
            expectRet(call().getProgress(jvm.env(), self(), address(a), FakeJvm::ref(progress)), code, "getProgress");
            expectEqual(progress.ints["type"], 0, "progress type");
            expectEqual(progress.ints["logicalDrive"], 0, "progress logicalDrive");
            expectEqual(progress.ints["status"], 57, "progress status");
            expectEqual(progress.ints["percent"], 0, "progress percent");

            // Drops the texts of the previous round. Without this an old empty string would pass
            // for a new one; now a call that stores nothing reads as "<null>" and fails the
            // comparison.
            dataProc.references.clear();
            expectRet(call().getDeviceDriverVersion(jvm.env(), self(), address(a)), code, "getDeviceDriverVersion");
            expectEqual(jvm.stringField(dataProc, "devicedriverversion"), std::string(), "devicedriverversion");
            expectRet(call().getEvents(jvm.env(), self(), address(a)), code, "getEvents");
            expectEqual(jvm.stringField(dataProc, "eventsBuffer"), std::string(), "eventsBuffer");

            expectRet(call().setPhysicalDeviceState(jvm.env(), self(), address(a), 8), code, "setPhysicalDeviceState");
            // A valid list of two devices, 0:3 and 0:4, so that the expected code comes from the
            // address and not from an empty collection.
            FakeObject& devices =
                jvm.newCollection({&jvm.newAddress(0, 255, 255, 0, 3), &jvm.newAddress(0, 255, 255, 0, 4)});
            expectRet(call().createLogicalDrive(jvm.env(), self(), address(a), 1, FakeJvm::ref(devices), 1000), code,
                      "createLogicalDrive");
            expectRet(call().identifyPhysicalDrive(jvm.env(), self(), address(a), -1), code, "identifyPhysicalDrive");
            expectRet(call().deleteArray(jvm.env(), self(), address(a)), code, "deleteArray");
            expectRet(call().deleteLogicalDrive(jvm.env(), self(), address(a)), code, "deleteLogicalDrive");
            expectRet(call().initializeLogicalDrive(jvm.env(), self(), address(a)), code, "initializeLogicalDrive");
            expectRet(call().setHardDriveWriteCacheEnable(jvm.env(), self(), address(a), 2), code,
                      "setHardDriveWriteCacheEnable");
            expectRet(call().getHardDriveWriteCacheEnable(jvm.env(), self(), address(a)), code,
                      "getHardDriveWriteCacheEnable");
            expectRet(call().setAttendanceMode(jvm.env(), self(), address(a), JNI_TRUE), code, "setAttendanceMode");
        }
    }

    // The holder starts at -7777, so an expected count of 0 also shows that a failing call still
    // stores its output.
    void expectCount(jint code, jint count) {
        FakeObject& holder = jvm.newIntHolder();
        expectRet(call().getControllerCount(jvm.env(), self(), FakeJvm::ref(holder)), code, "getControllerCount");
        expectEqual(holder.ints["value"], count, "controller count");
    }

    // Reads the configuration and answers the document handed to Java.
    std::string readConfig(jint code) {
        // Clears the old text first, so the document returned is the one this call stored, or
        // "<null>" if it stored none.
        dataProc.references.clear();
        // The object serves both as the receiver and as the argument, so xmlConfigBuffer is found
        // in dataProc whichever of the two the library writes to.
        expectRet(call().getControllerConfig(jvm.env(), self(), self()), code, "getControllerConfig");
        return jvm.stringField(dataProc, "xmlConfigBuffer");
    }

    // Without a library object: -9 everywhere, the outputs of an operation that filled nothing.
    void expectNoLibrary() {
        expectTrue(dll.library() == nullptr, "raidLib is set");
        expectCount(kNothingDone, 0);
        expectEqual(readConfig(kNothingDone), std::string(), "xmlConfigBuffer");
        expectAddressMethods(kNothingDone);
    }

    void expectDocument(const std::string& document) {
        const ParsedDocument parsed = parseDocument(document);
        expectTrue(parsed.wellFormed, "the document does not parse (" + parsed.error + "):\n" + document);
        expectEqual(parsed.rootName, std::string("System"), "root element");
        // Ports may exist in the scenario, but a controller whose driver does not answer is left
        // out of the document.
        expectEqual(parsed.controllers, 0L, "Controller elements (no driver answers)");
    }

    const Scenario& scenario;
    FakeJvm jvm;
    // Initialised from jvm, so it must be declared after it. Members are destroyed in reverse
    // order, so the library is unloaded before the port devices and the virtual machine go away.
    FakeObject& dataProc = jvm.newDataProc();
    PortDevices ports;
    KelpraDll dll;
};

// Takes one session through the library's whole life: no library, constructed, configuration read,
// destructed. The order matters, because each stage checks the state left by the one before it.
void answerOnEveryPath(const Scenario& scenario) {
    Session session(scenario);
    const jint count = static_cast<jint>(scenario.irPorts.size());
    {
        Context context("before constructDLL");
        session.expectNoLibrary();
        // Answers 0 although nothing was constructed; expectNoLibrary leaves this method out
        // because it differs from the -9 of the others.
        session.expectRet(session.call().destructDLL(session.jvm.env(), session.self()), 0, "destructDLL");
    }

    session.expectRet(session.call().constructDLL(session.jvm.env(), session.self()), 0, "constructDLL");
    // Has to stop the test on failure, as the library object is dereferenced below.
    require(session.dll.library() != nullptr, "constructDLL leaves raidLib null");
    {
        Context context("before the configuration is read");
        session.expectAddressMethods(kNoObject);
    }

    // The count reads the registry alone; the configuration opens each IR port's device.
    session.dll.library()->setDebugMask(kResultLines);
    OutputCapture capture;
    std::string error;
    require(capture.start(error), error);
    session.expectCount(0, count);
    // The debug mask makes each request leave a result line in the output, so an empty list means
    // that counting sent none.
    const std::vector<DWORD> countRequests = returnCodes(capture.stop().out);
    expectTrue(countRequests.empty(), "the count sent " + std::to_string(countRequests.size()) + " requests");

    require(capture.start(error), error);
    const std::string document = session.readConfig(0);
    const CapturedOutput output = capture.stop();
    // Turned off again before the remaining calls, which are not captured.
    session.dll.library()->setDebugMask(0);
    // Compares the return codes in the output with the codes the scenario's IR ports should give,
    // in port order; `error` receives the explanation for the message.
    const bool toIRPorts = requestsMatchPorts(returnCodes(output.out), scenario.irPorts, session.ports, error);
    expectTrue(toIRPorts, "the configuration's requests do not go to the IR ports in order: " + error);
    // The trace names each controller left out, with its port and the Windows error.
    std::vector<std::string> leftOut;
    // Each entry is the controller's index, its port and the expected error. With IR ports 2 and 5
    // the entries begin "0 2 " and "1 5 ", so the index counts IR ports and is not the port
    // number.
    for (std::size_t i = 0; i < scenario.irPorts.size(); ++i)
        leftOut.push_back(std::to_string(i) + " " + std::to_string(scenario.irPorts[i]) + " " +
                          std::to_string(session.ports.expectedCode(scenario.irPorts[i])));
    expectTrue(leftOutControllers(output.err) == leftOut, "the trace does not name the controllers left out:\n" +
                                                              output.err.substr(0, 2000));
    session.expectDocument(document);
    {
        Context context("after the configuration was read");
        session.expectAddressMethods(kNoObject);
        // The count stays at the number of IR ports, even though the document just read has no
        // controllers.
        session.expectCount(0, count);
    }

    session.expectRet(session.call().destructDLL(session.jvm.env(), session.self()), 0, "destructDLL");
    Context context("after destructDLL");
    session.expectNoLibrary();
    // Destructing twice is harmless to the caller: the second call finds no library and still
    // answers 0.
    session.expectRet(session.call().destructDLL(session.jvm.env(), session.self()), 0, "a second destructDLL");
}

// The exported interface as another native module uses it, through the exported pointer.
void exportedInterface(const Scenario& scenario) {
    Session session(scenario);
    session.expectRet(session.call().constructDLL(session.jvm.env(), session.self()), 0, "constructDLL");
    RaidLib* lib = session.dll.library();
    require(lib != nullptr, "constructDLL leaves raidLib null");

    // Starts at a value no scenario can have, so the comparison below fails if the call does not
    // write it.
    int count = -1;
    expectEqual(lib->getControllerCount(count).GetReturnCode(), 0, "getControllerCount");
    expectEqual(count, static_cast<int>(scenario.irPorts.size()), "count");

    // The library gets the address of this pointer and may leave a different one in it. Whatever
    // it holds afterwards is freed here with std::free, so both sides have to use the same C heap.
    char* buffer = static_cast<char*>(std::malloc(1));
    require(buffer != nullptr, "no memory");
    buffer[0] = '\0';
    expectEqual(lib->getControllerConfig(Addr(), &buffer).GetReturnCode(), 0, "getControllerConfig");
    require(buffer != nullptr, "getControllerConfig leaves no buffer");
    session.expectDocument(buffer);
    std::free(buffer);
    expectTrue(lib->getSystem() != nullptr, "no tree after the configuration was read");

    char* version = static_cast<char*>(std::malloc(1));
    require(version != nullptr, "no memory");
    version[0] = '\0';
    expectEqual(lib->getDeviceDriverVersion(Addr(0), &version).GetReturnCode(), kNoObject, "getDeviceDriverVersion");
    std::free(version);
    Progress progress;
    expectEqual(lib->getControllerProgress(Addr(0), progress).GetReturnCode(), kNoObject, "getControllerProgress");
    // Unlike the Java method, which stores a status of 57, the C++ call must leave its output as
    // it was when nothing is found.
    expectTrue(progress == Progress(), "getControllerProgress changed the progress");
    std::string events;
    expectEqual(lib->getEvents(Addr(0), events).GetReturnCode(), kNoObject, "getEvents");
    AddrCollection devices;
    devices.add(Addr(0, 255, 255, 0, 3));
    devices.add(Addr(0, 255, 255, 0, 4));
    expectEqual(lib->createLogicalDrive(Addr(0), 1, devices, 1000, 0).GetReturnCode(), kNoObject,
                "createLogicalDrive");
    expectEqual(lib->deleteAllArrays(Addr(0)).GetReturnCode(), kNoObject, "deleteAllArrays");
    expectTrue(lib->supportsMethod("getControllerConfig"), "supportsMethod(getControllerConfig)");
    expectTrue(!lib->supportsMethod("noSuchOperation"), "supportsMethod(noSuchOperation)");
    expectTrue(!lib->supportsMethod(nullptr), "supportsMethod(null)");
    const char* name = lib->getName();
    expectTrue(name != nullptr && *name != '\0', "getName answers no name");
    // Gives no result to check; the step passes if the call returns.
    lib->buildChildren();

    session.expectRet(session.call().destructDLL(session.jvm.env(), session.self()), 0, "destructDLL");
    // `lib` is not touched after destructDLL; the exported pointer is read anew to see that it was
    // cleared.
    expectTrue(session.dll.library() == nullptr, "destructDLL leaves raidLib set");
}

// Adds two cases per scenario. Each case keeps a reference to its scenario and runs later, so
// scenarios() must return a list that outlives the cases, not a temporary.
const RegisterTests kRegistered([](std::vector<TestCase>& cases) {
    for (const Scenario& scenario : scenarios()) {
        cases.push_back({std::string("NativeMethods/") + scenario.name, [&scenario] { answerOnEveryPath(scenario); }});
        cases.push_back({std::string("ExportedInterface/") + scenario.name, [&scenario] { exportedInterface(scenario); }});
    }
});

}  // namespace
}  // namespace kelpra::wintest
