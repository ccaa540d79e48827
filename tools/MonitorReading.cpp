/*
 * Gathers one reading for monitoring: the configuration document is read once to learn which
 * controllers it names, then the event log of each is fetched, then the document is read and
 * parsed again for the view that is returned. A document that cannot be read or parsed ends the
 * whole reading, with the reason in the caller's error string. A log that cannot be had leaves
 * only its own controller's entry without contexts.
 */
#include "tools/MonitorReading.h"

#include <cstdlib>

#include "lib/RaidLib.h"
#include "tools/EventView.h"
#include "tools/RetText.h"

namespace kelpra::tool {
namespace {

bool readDocument(RaidLib& lib, std::string& document, std::string& error) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer) {
        error = "reading the configuration: " + describeFailure(Ret(RetCode::kNoMemory));
        return false;
    }
    buffer[0] = '\0';
    const Ret ret = lib.getControllerConfig(Addr(), &buffer);
    // Copied before the free below; a null pointer becomes an empty document.
    document = buffer ? buffer : "";
    std::free(buffer);
    if (ret.GetReturnCode() == RetCode::kSuccess)
        return true;
    error = "reading the configuration: " + describeFailure(ret);
    return false;
}

EventQueueReading readEvents(RaidLib& lib, int32_t controller) {
    EventQueueReading reading;
    reading.controller = controller;
    std::string text;
    if (lib.getEvents(Addr(static_cast<uint32_t>(controller)), text).GetReturnCode() != RetCode::kSuccess)
        return reading;
    std::string ignored;
    const std::optional<EventLogView> log = parseEventLog(text, ignored);
    if (!log)
        return reading;
    // Reached only after the log has parsed, so a log without events still counts as read.
    reading.read = true;
    // The log prints a context as the signed decimal of its 32 bits.
    for (const EventView& event : log->events) reading.contexts.push_back(static_cast<uint32_t>(event.context));
    return reading;
}

}  // namespace

std::optional<MonitorReading> readForMonitoring(RaidLib& lib, std::string& error) {
    std::string document;
    if (!readDocument(lib, document, error))
        return std::nullopt;
    std::optional<ConfigView> first = parseConfigView(document, error);
    if (!first)
        return std::nullopt;

    MonitorReading reading;
    for (const ControllerView& controller : first->controllers)
        reading.events.push_back(readEvents(lib, controller.id));

    if (!readDocument(lib, document, error))
        return std::nullopt;
    std::optional<ConfigView> view = parseConfigView(document, error);
    if (!view)
        return std::nullopt;
    // The first view served only for the controller ids. This one was read after the event logs,
    // so it is no older than they are.
    reading.view = std::move(*view);
    addLibraryFacts(lib, reading.view);
    return reading;
}

}  // namespace kelpra::tool
