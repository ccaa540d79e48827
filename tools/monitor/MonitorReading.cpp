#include "tools/monitor/MonitorReading.h"

#include <algorithm>
#include <cstdlib>

#include "ops/IRLib.h"
#include "ops/OperationGroup.h"
#include "tools/view/EventView.h"
#include "tools/view/RetText.h"

namespace kelpra::tool {
namespace {

bool readDocument(IRLib& lib, std::string& document, std::vector<ControllerReadFailure>& unread,
                  std::string& error) {
    const Ret ret = readConfigurationOfEach(lib, document, unread);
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
    if (ret.GetReturnCode() == RetCode::kDriverFailed)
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
    std::vector<ControllerReadFailure> unread;
    if (!readDocument(lib, document, unread, error))
        return std::nullopt;
    std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return std::nullopt;

    MonitorReading reading;
    reading.view = std::move(*view);
    addUnreadControllers(reading.view, unread);
    // A controller whose event log the driver could not hand over is not read whole: a SMART
    // trip in its log would go unseen.
    std::vector<UnreadControllerView> eventless;
    for (ControllerView& controller : reading.view.controllers) {
        Ret failed(RetCode::kSuccess);
        EventQueueReading queue = readEvents(lib, controller, failed);
        if (failed.GetReturnCode() == RetCode::kSuccess)
            reading.events.push_back(std::move(queue));
        else
            eventless.push_back(unreadFor(controller.id, "its event log", failed));
    }
    for (UnreadControllerView& failed : eventless) reading.view.markUnread(std::move(failed));
    if (const Ret facts = addLibraryFacts(lib, reading.view, false); facts.GetReturnCode() != RetCode::kSuccess) {
        error = "reading the controller count: " + describeReadFailure(facts);
        return std::nullopt;
    }
    std::erase_if(reading.events, [&](const EventQueueReading& queue) { return reading.view.findUnread(queue.controller); });
    // Nothing could be read: the host's state is not known at all.
    if (reading.view.controllers.empty() && !reading.view.unread.empty()) {
        error = "reading the configuration: " + reading.view.unread.front().reason;
        return std::nullopt;
    }
    return reading;
}

}  // namespace kelpra::tool
