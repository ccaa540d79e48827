// The lab's driver: the emulated machine of a topology behind the port devices \\.\ScsiN:,
// one device per port of the topology, answering the miniport I/O control with the emulator's
// driver and firmware, and the SCSI device map of those ports in the registry.
//
// The topology is the file named by the text value "Topology" of the driver's service key;
// without one, the built-in lab. When the topology cannot be loaded, the driver does not start
// and leaves the reason in the service key's value "LoadError".
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Emulator.h"
#include "emulator/windows/driver/CxxRuntime.h"
#include "emulator/windows/driver/Ddk.h"
#include "emulator/windows/driver/DeviceMap.h"
#include "emulator/windows/driver/KernelRegistry.h"

namespace {

using kelpra::emu::EmulatedMachine;

constexpr ULONG kIoctlScsiMiniport = 0x0004D008;
constexpr uint32_t kErrorNotEnoughMemory = 8;

struct PortExtension {
    unsigned port;
};

struct Driver {
    std::shared_ptr<EmulatedMachine> machine;
    kelpra::lab::DeviceMap deviceMap;
    std::vector<unsigned> linkedPorts;
};
Driver* driver = nullptr;

std::wstring deviceName(unsigned port) { return L"\\Device\\KelpraLabPort" + std::to_wstring(port); }
std::wstring dosName(unsigned port) { return L"\\DosDevices\\Scsi" + std::to_wstring(port) + L":"; }

UNICODE_STRING counted(const std::wstring& text) {
    UNICODE_STRING out;
    out.Buffer = const_cast<wchar_t*>(text.c_str());
    out.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    out.MaximumLength = out.Length;
    return out;
}

// The kernel status that reaches the caller of DeviceIoControl or CreateFile as the Windows
// error `error` (the facility of Win32 errors).
NTSTATUS statusOf(uint32_t error) {
    return error == 0 ? STATUS_SUCCESS : static_cast<NTSTATUS>(0xC0070000u | (error & 0xFFFFu));
}

NTSTATUS complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

unsigned portOf(PDEVICE_OBJECT device) { return static_cast<PortExtension*>(device->DeviceExtension)->port; }

template <typename Request>
uint32_t answer(Request request) {
    try {
        return request();
    } catch (...) {
        return kErrorNotEnoughMemory;
    }
}

// Wine opens a device without waiting for the driver's answer to the open, so a port whose
// open fails is still opened: the error is kept with the file and every request on it fails
// with that error, as the open would have.
NTSTATUS create(PDEVICE_OBJECT device, PIRP irp) {
    const uint32_t error = answer([&] { return driver->machine->openPort(portOf(device)); });
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->FileObject != nullptr)
        stack->FileObject->FsContext = reinterpret_cast<void*>(static_cast<uintptr_t>(error));
    return complete(irp, statusOf(error), 0);
}

uint32_t openErrorOf(const IO_STACK_LOCATION* stack) {
    return stack->FileObject != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stack->FileObject->FsContext))
                                        : 0;
}

NTSTATUS close(PDEVICE_OBJECT, PIRP irp) { return complete(irp, STATUS_SUCCESS, 0); }

// A buffered I/O control: one system buffer holds the input and takes the output.
NTSTATUS deviceControl(PDEVICE_OBJECT device, PIRP irp) {
    const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
    if (const uint32_t openError = openErrorOf(stack); openError != 0)
        return complete(irp, statusOf(openError), 0);
    if (code != kIoctlScsiMiniport)
        return complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    const ULONG size = in > out ? in : out;
    auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
    uint8_t none = 0;
    if (buffer == nullptr && size != 0)
        return complete(irp, STATUS_INVALID_PARAMETER, 0);
    const uint32_t error = answer([&] {
        const uint32_t result = driver->machine->miniportControl(portOf(device), buffer ? buffer : &none, size);
        driver->deviceMap.update(*driver->machine);
        return result;
    });
    return complete(irp, statusOf(error), error == 0 ? out : 0);
}

void removeDevices(PDRIVER_OBJECT object) {
    for (unsigned port : driver->linkedPorts) {
        const std::wstring link = dosName(port);
        UNICODE_STRING name = counted(link);
        IoDeleteSymbolicLink(&name);
    }
    driver->linkedPorts.clear();
    while (object->DeviceObject != nullptr) IoDeleteDevice(object->DeviceObject);
}

void unload(PDRIVER_OBJECT object) {
    if (driver != nullptr) {
        removeDevices(object);
        driver->deviceMap.remove();
        delete driver;
        driver = nullptr;
    }
    kelpra::lab::stopCxxRuntime();
}

NTSTATUS addPort(PDRIVER_OBJECT object, unsigned port) {
    const std::wstring device = deviceName(port);
    UNICODE_STRING deviceString = counted(device);
    PDEVICE_OBJECT created = nullptr;
    NTSTATUS status = IoCreateDevice(object, sizeof(PortExtension), &deviceString, FILE_DEVICE_CONTROLLER, 0, FALSE,
                                     &created);
    if (!NT_SUCCESS(status))
        return status;
    static_cast<PortExtension*>(created->DeviceExtension)->port = port;
    created->Flags |= DO_BUFFERED_IO;
    const std::wstring link = dosName(port);
    UNICODE_STRING linkString = counted(link);
    status = IoCreateSymbolicLink(&linkString, &deviceString);
    if (NT_SUCCESS(status))
        driver->linkedPorts.push_back(port);
    return status;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The machine of the service's topology, or the built-in lab; null with the reason.
std::shared_ptr<EmulatedMachine> loadMachine(const std::wstring& serviceKey, std::string& error) {
    const std::optional<std::wstring> topology = kelpra::lab::textValue(serviceKey, L"Topology");
    if (!topology || topology->empty())
        return EmulatedMachine::lab();
    for (wchar_t c : *topology) {
        if (c >= 0x80) {
            error = "the topology's path must be written in ASCII";
            return nullptr;
        }
    }
    return EmulatedMachine::fromFile(narrow(*topology), error);
}

NTSTATUS start(PDRIVER_OBJECT object, const std::wstring& serviceKey) {
    std::string error;
    driver = new Driver;
    driver->machine = loadMachine(serviceKey, error);
    if (!driver->machine) {
        kelpra::lab::setTextValue(serviceKey, L"LoadError", kelpra::lab::widen(error));
        return STATUS_UNSUCCESSFUL;
    }
    kelpra::lab::setTextValue(serviceKey, L"LoadError", std::nullopt);
    for (const kelpra::emu::Port& port : driver->machine->state().ports) {
        const NTSTATUS status = addPort(object, port.number);
        if (!NT_SUCCESS(status)) {
            kelpra::lab::setTextValue(serviceKey, L"LoadError",
                                      L"cannot create the device of port " + std::to_wstring(port.number));
            return status;
        }
    }
    driver->deviceMap.update(*driver->machine);
    return STATUS_SUCCESS;
}

}  // namespace

// The entry of the driver. Wine's loader calls it once as a DLL's entry first (with the image
// base and the reason code, a small number, where the registry path would be): that call only
// answers TRUE.
extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT object, PUNICODE_STRING registryPath) {
    if (reinterpret_cast<uintptr_t>(registryPath) < 0x10000)
        return TRUE;
    kelpra::lab::startCxxRuntime();
    object->MajorFunction[IRP_MJ_CREATE] = create;
    object->MajorFunction[IRP_MJ_CLOSE] = close;
    object->MajorFunction[IRP_MJ_CLEANUP] = close;
    object->MajorFunction[IRP_MJ_DEVICE_CONTROL] = deviceControl;
    object->DriverUnload = unload;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    try {
        const std::wstring serviceKey(registryPath->Buffer, registryPath->Length / sizeof(wchar_t));
        status = start(object, serviceKey);
    } catch (...) {
        status = STATUS_NO_MEMORY;
    }
    if (!NT_SUCCESS(status))
        unload(object);
    return status;
}
