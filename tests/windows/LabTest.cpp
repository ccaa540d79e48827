// The library over the lab's driver, under Wine: run with --lab in a session that has the
// driver loaded on the built-in lab, its resync held still (scripts/wine-lab-tests). The
// native methods find both controllers and change them through the real DeviceIoControl,
// and two kelpra.exe processes sharing the machine keep each other's operations whole.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/windows/FakeJni.h"
#include "tests/windows/KelpraDll.h"
#include "tests/windows/Runner.h"
#include "tests/windows/ToolRun.h"
#include "tests/windows/XmlDocument.h"

namespace kelpra::wintest {
namespace {

constexpr jint kNone = 255;
constexpr jint kHotSpare = 133;
constexpr jint kIdentifyOn = 0;
constexpr jint kRaid1 = 1;

class LabSession {
public:
    LabSession() {
        std::string error;
        require(dll.load(error), error);
    }

    const NativeMethods& call() const { return dll.methods(); }
    jobject self() { return FakeJvm::ref(dataProc); }
    jobject address(jint adapter, jint array, jint logicalDrive, jint channel, jint device) {
        return FakeJvm::ref(jvm.newAddress(adapter, array, logicalDrive, channel, device));
    }
    jobject adapter(jint a) { return address(a, kNone, kNone, kNone, kNone); }
    jobject disk(jint a, jint device) { return address(a, kNone, kNone, 0, device); }

    // The result's code, with every fault of the environment recorded.
    jint code(jobject result, const std::string& method) {
        Context context(method);
        for (const std::string& fault : jvm.takeFaults()) fail(fault);
        FakeObject* ret = jvm.deref(result, "the result");
        return ret != nullptr ? ret->ints["iReturnCode"] : -1000;
    }
    void expectDone(jobject result, const std::string& method) { expectEqual(code(result, method), 0, method); }

    std::string readConfig() {
        dataProc.references.clear();
        expectDone(call().getControllerConfig(jvm.env(), self(), self()), "getControllerConfig");
        return jvm.stringField(dataProc, "xmlConfigBuffer");
    }

    FakeJvm jvm;
    FakeObject& dataProc = jvm.newDataProc();
    KelpraDll dll;
};

// The document, for the comparison with the Linux build's, where the session names a file.
void keepDocument(const std::string& document) {
    char path[MAX_PATH] = {};
    if (GetEnvironmentVariableA("KELPRA_LAB_DOCUMENT", path, MAX_PATH) == 0)
        return;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    require(file != INVALID_HANDLE_VALUE, std::string("cannot write ") + path);
    DWORD written = 0;
    const bool whole = WriteFile(file, document.data(), static_cast<DWORD>(document.size()), &written, nullptr) &&
                       written == document.size();
    CloseHandle(file);
    expectTrue(whole, std::string("cannot write ") + path);
}

void nativeMethodsOnTheLab() {
    LabSession s;
    auto& jvm = s.jvm;
    s.expectDone(s.call().constructDLL(jvm.env(), s.self()), "constructDLL");
    FakeObject& holder = jvm.newIntHolder();
    s.expectDone(s.call().getControllerCount(jvm.env(), s.self(), FakeJvm::ref(holder)), "getControllerCount");
    expectEqual(holder.ints["value"], 2, "controller count");

    const std::string document = s.readConfig();
    keepDocument(document);
    const ParsedDocument parsed = parseDocument(document);
    expectTrue(parsed.wellFormed, "the document does not parse (" + parsed.error + ")");
    expectEqual(parsed.controllers, 2L, "Controller elements");

    s.dataProc.references.clear();
    s.expectDone(s.call().getDeviceDriverVersion(jvm.env(), s.self(), s.adapter(0)), "getDeviceDriverVersion");
    expectEqual(jvm.stringField(s.dataProc, "devicedriverversion"), std::string("1.09.05"), "devicedriverversion");
    s.expectDone(s.call().getEvents(jvm.env(), s.self(), s.adapter(1)), "getEvents");
    expectTrue(!jvm.stringField(s.dataProc, "eventsBuffer").empty(), "controller 1's event log is empty");
    FakeObject& progress = jvm.newProgress();
    s.expectDone(s.call().getProgress(jvm.env(), s.self(), s.adapter(1), FakeJvm::ref(progress)),
                 "getProgress");
    expectEqual(progress.ints["percent"], 25, "resync percent of controller 1");

    s.expectDone(s.call().getHardDriveWriteCacheEnable(jvm.env(), s.self(), s.disk(0, 0)),
                 "getHardDriveWriteCacheEnable");
    s.expectDone(s.call().setHardDriveWriteCacheEnable(jvm.env(), s.self(), s.disk(0, 3), JNI_TRUE),
                 "setHardDriveWriteCacheEnable");
    s.expectDone(s.call().identifyPhysicalDrive(jvm.env(), s.self(), s.disk(0, 3), kIdentifyOn),
                 "identifyPhysicalDrive");
    s.expectDone(s.call().setAttendanceMode(jvm.env(), s.self(), s.adapter(0), JNI_FALSE), "setAttendanceMode");

    // A mirror of the two free disks, made, initialised and deleted twice: once as a
    // logical drive, once as an array. It is logical drive 1 (its target) of array 1.
    for (const char* deletion : {"deleteLogicalDrive", "deleteArray"}) {
        Context context(std::string("a mirror deleted by ") + deletion);
        FakeObject& members = jvm.newCollection({&jvm.newAddress(0, kNone, kNone, 0, 3), &jvm.newAddress(0, kNone,
                                                                                                          kNone, 0, 4)});
        s.expectDone(s.call().createLogicalDrive(jvm.env(), s.self(), s.adapter(0), kRaid1, FakeJvm::ref(members), 1000),
                     "createLogicalDrive");
        const std::string withMirror = s.readConfig();
        expectTrue(withMirror != document, "the document does not change with the new mirror");
        s.expectDone(s.call().initializeLogicalDrive(jvm.env(), s.self(), s.address(0, 1, 1, kNone, kNone)),
                     "initializeLogicalDrive");
        if (std::string(deletion) == "deleteLogicalDrive")
            s.expectDone(s.call().deleteLogicalDrive(jvm.env(), s.self(), s.address(0, 1, 1, kNone, kNone)), deletion);
        else
            s.expectDone(s.call().deleteArray(jvm.env(), s.self(), s.address(0, 1, kNone, kNone, kNone)), deletion);
        s.readConfig();
    }
    s.expectDone(s.call().setPhysicalDeviceState(jvm.env(), s.self(), s.disk(1, 3), kHotSpare),
                 "setPhysicalDeviceState");
    s.expectDone(s.call().destructDLL(jvm.env(), s.self()), "destructDLL");
}

// Whether a status shows the mirror of 0:0:3 and 0:0:4 whole or not at all.
bool wholeOrNone(const std::string& status, bool& made) {
    const bool volume = status.find("\n0/1/1 ") != std::string::npos;
    int members = 0;
    int free = 0;
    for (const char* disk : {"\n0:0:3  ", "\n0:0:4  "}) {
        const size_t at = status.find(disk);
        if (at == std::string::npos)
            return false;
        const std::string role = status.substr(at + 8, 16);
        members += role.rfind("member of 0/1/1", 0) == 0;
        free += role.rfind("free", 0) == 0;
    }
    made = volume;
    return volume ? members == 2 : free == 2;
}

// Reads the status and answers whether it shows the mirror; a read that shows it half made
// fails the case.
bool readMirror(ToolProcess& reader) {
    const ToolRun run = reader.finish();
    bool made = false;
    expectEqual(run.status, 0UL, "status exit (stderr: " + run.err + ")");
    expectTrue(wholeOrNone(run.out, made), "a reader saw the mirror half made:\n" + run.out);
    return made;
}

// A writer creates and deletes a mirror while two readers read the whole machine, each
// process on its own: the host-wide operation lock keeps every read from seeing a change half
// made. A read after each change sees it.
void twoProcessesShareTheMachine() {
    for (int round = 0; round < 3; ++round) {
        for (const bool create : {true, false}) {
            const std::string change =
                create ? "--yes create 0 --level 1 --size 30000 0:0:3 0:0:4" : "--yes delete-array 0/1";
            ToolProcess writer(change);
            for (int read = 0; read < 2; ++read) {
                ToolProcess first("status");
                ToolProcess second("status");
                readMirror(first);
                readMirror(second);
            }
            const ToolRun written = writer.finish();
            expectEqual(written.status, 0UL, change + " (stderr: " + written.err + ")");
            ToolProcess after("status");
            expectEqual(readMirror(after), create, "the mirror shows after " + change);
        }
    }
}

const RegisterTests kRegistered([](std::vector<TestCase>& cases) {
    cases.push_back({"Lab/NativeMethods", nativeMethodsOnTheLab, true});
    cases.push_back({"Lab/TwoProcessesShareTheMachine", twoProcessesShareTheMachine, true});
});

}  // namespace
}  // namespace kelpra::wintest
