#include "tools/monitor/MonitorReading.h"

#include <algorithm>
#include <cstdlib>

#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tools/view/EventView.h"
#include "tools/view/RetText.h"

namespace kelpra::tool {
namespace {

bool readDocument(IRLib& lib, std::string& document, std::string& error) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer) {
        error = "reading the configuration: " + describeFailure(Ret(RetCode::kNoMemory));
        return false;
    }
    buffer[0] = '\0';
    const Ret ret = lib.getControllerConfig(Addr(), &buffer);
    document = buffer ? buffer : "";
    std::free(buffer);
    if (ret.GetReturnCode() == RetCode::kSuccess)
        return true;
    error = "reading the configuration: " + describeReadFailure(ret);
    return false;
}

// Reads the controller's event queue; the SMART reports it holds mark their disks. A queue
// the driver could not hand over (-4) is kept in `failed`: a SMART trip it holds would go
// unseen.
EventQueueReading readEvents(IRLib& lib, ControllerView& controller, Ret& failed) {
    EventQueueReading reading;
    reading.controller = controller.id;
    std::string text;
    const Ret ret = lib.getEvents(Addr(static_cast<uint32_t>(controller.id)), text);
    if (ret.GetReturnCode() == RetCode::kDriverFailed && failed.GetReturnCode() == RetCode::kSuccess)
        failed = ret;
    if (ret.GetReturnCode() != RetCode::kSuccess)
        return reading;
    std::string ignored;
    const std::optional<EventLogView> log = parseEventLog(text, ignored);
    if (!log)
        return reading;
    reading.read = true;
    // The log prints a context as the signed decimal of its 32 bits.
    for (const EventView& event : log->events) reading.contexts.push_back(static_cast<uint32_t>(event.context));
    markSmartReports(controller, *log);
    return reading;
}

}  // namespace

std::optional<MonitorReading> readForMonitoring(IRLib& lib, std::string& error) {
    // The configuration, the event logs and the progress as of one moment: what the
    // configuration read read serves the progress.
    const OperationGroup together;
    std::string document;
    if (!readDocument(lib, document, error))
        return std::nullopt;
    std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return std::nullopt;

    MonitorReading reading;
    reading.view = std::move(*view);
    Ret eventsFailed(RetCode::kSuccess);
    for (ControllerView& controller : reading.view.controllers) {
        reading.events.push_back(readEvents(lib, controller, eventsFailed));
        if (eventsFailed.GetReturnCode() != RetCode::kSuccess) {
            error = "reading the event log of controller " + std::to_string(controller.id) + ": " +
                    describeReadFailure(eventsFailed);
            return std::nullopt;
        }
    }
    if (const Ret facts = addLibraryFacts(lib, reading.view, false); facts.GetReturnCode() != RetCode::kSuccess) {
        error = "reading the controller count and progress: " + describeReadFailure(facts);
        return std::nullopt;
    }
    return reading;
}

}  // namespace kelpra::tool
