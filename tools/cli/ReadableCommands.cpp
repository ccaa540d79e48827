#include "tools/cli/ReadableCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "ops/RaidLib.h"
#include "tools/console/Address.h"
#include "tools/cli/CommandOptions.h"
#include "tools/monitor/EventHooks.h"
#include "tools/view/Codes.h"
#include "tools/view/ConfigJson.h"
#include "tools/view/EventView.h"
#include "tools/view/RetText.h"
#include "tools/view/StatusText.h"
#include "tools/console/Terminal.h"

namespace kelpra::tool {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kMinInterval = 0.05;
constexpr double kMaxInterval = 3600;

CLI::Validator intervalCheck() {
    return CLI::Validator(
        [](std::string& text) {
            try {
                size_t used = 0;
                const double seconds = std::stod(text, &used);
                if (used == text.size() && seconds >= kMinInterval && seconds <= kMaxInterval)
                    return std::string();
            } catch (const std::exception&) {
            }
            return "'" + text + "' is not a number of seconds from 0.05 to 3600";
        },
        "", "SECONDS");
}

void addInterval(CLI::App& sub, Arguments& args, const char* fallback) {
    args.interval = fallback;
    sub.add_option("--interval", args.interval, std::string("Seconds between polls (default ") + fallback + ")")
        ->type_name("SECONDS")
        ->check(intervalCheck());
}

// A failure of the tool's own check, before or instead of the library call: the library's
// answer for an address that names nothing.
Outcome refused(const std::string& why) {
    Outcome outcome;
    outcome.ret = Ret(RetCode::kBadRequest);
    outcome.refusal = why;
    return outcome;
}

void emit(const std::string& line) {
    std::cout << line << '\n';
    std::cout.flush();
}

void emitJson(const Json& value) {
    emit(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// --- status and show ---

}  // namespace

void defineStatus(CLI::App&, Arguments&) {}

Outcome runStatus(Session& session) {
    const ConfigView& view = configView(session);
    Outcome outcome;
    outcome.text = statusText(view);
    outcome.data = configJson(view);
    return outcome;
}

void defineShow(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADDRESS", kAdapterForm | kChannelForm | kDeviceForm | kArrayForm | kLogicalForm);
}

Outcome runShow(Session& session) {
    const ConfigView& view = configView(session);
    const Addr address = addressOf(session.args.address);
    std::string error;
    std::optional<std::string> text = showText(view, address, error);
    if (!text)
        return refused(error);
    Outcome outcome;
    outcome.text = std::move(*text);
    outcome.data = objectJson(view, address);
    return outcome;
}

// --- events ---

namespace {

constexpr const char* kOverrunLine = "events were lost: the controller's queue overran since the last read";
constexpr const char* kOverrunFirstLine =
    "older events may have been lost: the queue does not reach back to a previous read";

// Fixed widths, so that rows printed one by one while following line up with the header.
std::string eventRow(const std::string& number, const std::string& sequence, const std::string& event,
                     const std::string& reason, const std::string& object, const std::string& data) {
    char line[512];
    std::snprintf(line, sizeof line, "%-4s  %-11s  %-20s  %-23s  %-22s  %s", number.c_str(), sequence.c_str(),
                  event.c_str(), reason.c_str(), object.c_str(), data.c_str());
    std::string text = line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string eventHeader() { return eventRow("#", "SEQUENCE", "EVENT", "REASON", "OBJECT", "DATA"); }

struct EventPrinter {
    const ControllerView* controller;
    int32_t adapter;
    unsigned number = 0;

    std::string row(const EventView& e) {
        ++number;
        return eventRow(std::to_string(number), std::to_string(e.context), e.name(),
                        e.reason ? e.reasonName() : "-", e.subject(controller, adapter), e.dataText());
    }

    Json json(const EventView& e) {
        ++number;
        return record(e, number);
    }

    // The event as --json prints it, with the number it was printed under.
    Json record(const EventView& e, unsigned shownAs) const {
        Json out;
        out["number"] = shownAs;
        out["sequence"] = e.context;
        out["event"] = Json{{"value", e.code}, {"name", e.name()}};
        out["element"] = e.element;
        out["reason"] = e.reason ? Json{{"value", *e.reason}, {"name", e.reasonName()}} : Json(nullptr);
        out["object"] = e.subject(controller, adapter);
        Json data = Json::object();
        for (const auto& [name, value] : e.attributes) data[name] = value;
        out["data"] = data;
        return out;
    }
};

Ret readEvents(Session& session, const Addr& adapter, EventLogView& log, std::string& xml) {
    xml.clear();
    Ret ret = session.lib.getEvents(adapter, xml);
    if (!succeeded(ret))
        return ret;
    std::string error;
    std::optional<EventLogView> parsed = parseEventLog(xml, error);
    if (!parsed)
        throw std::runtime_error(error);
    log = std::move(*parsed);
    return ret;
}

// Whether context a comes after b in the controller's wrapping 32-bit numbering.
bool after(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0;
}

// Whether events after `newest` were lost: the queue no longer holds `newest` and its oldest
// event is not the one right after it.
bool lostSince(const EventLogView& log, int32_t newest) {
    const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(newest) + 1);
    for (const EventView& e : log.events) {
        if (e.context == newest || e.context == next || !after(e.context, newest))
            return false;
    }
    return true;
}

constexpr double kDefaultProgramTimeout = 30;

// Where each new event goes besides standard output: the administrator's program and syslog.
// A failure is said on standard error and the follow goes on.
class EventHandOff {
public:
    EventHandOff(Session& session, int32_t adapter) : session_(session), adapter_(adapter) {
        const Arguments& args = session.args;
        if (!args.programTimeout.empty())
            timeout_ = std::chrono::milliseconds(static_cast<int64_t>(std::stod(args.programTimeout) * 1000));
        if (args.syslog && args.syslogSocket.empty() && defaultSyslogSocket().empty())
            throw std::runtime_error("--syslog: this system has no syslog socket");
        socket_ = args.syslogSocket.empty() ? defaultSyslogSocket() : args.syslogSocket;
    }

    bool active() const { return !session_.args.program.empty() || session_.args.syslog; }

    // Before the events of one poll: the controller as it is now, which the syslog messages
    // judge their severity by; null when it cannot be read.
    void readStateNow() {
        now_.reset();
        if (!session_.args.syslog)
            return;
        std::string document;
        if (readConfiguration(session_.lib, document).GetReturnCode() != RetCode::kSuccess)
            return;
        std::string error;
        now_ = parseConfigView(document, error);
    }

    void handOff(const EventView& e, const std::string& object, const Json& record) {
        const Arguments& args = session_.args;
        if (!args.program.empty()) {
            Json input = record;
            input["controller"] = adapter_;
            const ProgramEnd end =
                runProgram(args.program, eventVariables(adapter_, e, object),
                           input.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", timeout_);
            const std::string failure = programFailure(args.program, e.context, end, timeout_);
            if (!failure.empty())
                warn(failure);
        }
        if (args.syslog) {
            const ControllerView* controller = now_ ? now_->findController(adapter_) : nullptr;
            const EventMessage message = eventMessage(adapter_, e, object, controller);
            std::string error;
            if (!sendSyslog(socket_, message.severity, message.text, error))
                warn("syslog, event " + std::to_string(e.context) + ": " + error);
        }
    }

private:
    void warn(const std::string& text) {
        std::cout.flush();
        std::cerr << "kelpra: events: " << text << std::endl;
    }

    Session& session_;
    int32_t adapter_;
    std::chrono::milliseconds timeout_{static_cast<int64_t>(kDefaultProgramTimeout * 1000)};
    std::string socket_;
    std::optional<ConfigView> now_;
};

Outcome followEvents(Session& session, const Addr& adapter, EventPrinter& printer) {
    const Arguments& args = session.args;
    const double interval = std::stod(args.interval);
    catchInterrupt();
    Outcome outcome;
    outcome.streamed = true;
    std::optional<int32_t> newest;
    bool first = true;
    EventHandOff handOff(session, printer.adapter);
    if (!session.json)
        emit(eventHeader());
    while (!interrupted()) {
        EventLogView log;
        std::string xml;
        outcome.ret = readEvents(session, adapter, log, xml);
        if (!succeeded(outcome.ret)) {
            outcome.streamed = false;
            return outcome;
        }
        // The library compares with its previous read, which says nothing while no event has
        // been seen; after that the tool sees a gap itself: none of the events it already
        // printed is still in the queue and the oldest one held is not the next.
        if (!log.events.empty()) {
            const char* line = nullptr;
            if (!newest && log.overrun && first)
                line = kOverrunFirstLine;
            else if (newest && lostSince(log, *newest))
                line = kOverrunLine;
            if (line)
                session.json ? emitJson(Json{{"overrun", true}, {"message", line}}) : emit(line);
            first = false;
        }
        bool stateRead = false;
        for (const EventView& e : log.events) {
            if (newest && !after(e.context, *newest))
                continue;
            session.json ? emitJson(printer.json(e)) : emit(printer.row(e));
            if (handOff.active()) {
                if (!stateRead)
                    handOff.readStateNow();
                stateRead = true;
                handOff.handOff(e, e.subject(printer.controller, printer.adapter), printer.record(e, printer.number));
            }
            if (args.count != 0 && printer.number >= args.count)
                return outcome;
        }
        for (const EventView& e : log.events) {
            if (!newest || after(e.context, *newest))
                newest = e.context;
        }
        if (!waitSeconds(interval))
            break;
    }
    return outcome;
}

}  // namespace

void defineEvents(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    sub.add_flag("--xml", args.xml, "Print the log as the library wrote it (XML)");
    CLI::Option* follow = sub.add_flag("--follow,-f", args.follow, "Keep polling and print new events as they come; Ctrl-C ends");
    addInterval(sub, args, "2");
    sub.add_option("--count", args.count, "With --follow: stop after this many events")->type_name("N");
    CLI::Option* program =
        sub.add_option("--program", args.program,
                       "With --follow: run PROGRAM for each new event, without arguments or a shell; the event is in "
                       "its environment (KELPRA_*) and on its standard input as JSON")
            ->type_name("PROGRAM")
            ->needs(follow);
    args.programTimeout.clear();
    sub.add_option("--program-timeout", args.programTimeout,
                   "Seconds the program may run before it is killed (default 30)")
        ->type_name("SECONDS")
        ->check(intervalCheck())
        ->needs(program);
    CLI::Option* syslog = sub.add_flag("--syslog", args.syslog,
                                       "With --follow: send each new event to syslog (facility daemon)")
                               ->needs(follow);
    sub.add_option("--syslog-socket", args.syslogSocket, "The syslog daemon's socket (default /dev/log)")
        ->type_name("PATH")
        ->needs(syslog);
}

Outcome runEvents(Session& session) {
    const Addr adapter = addressOf(session.args.address);
    // The document alone, without the library facts: reading them reads the event log too,
    // and the log's overrun answer must be that of this command's own first read.
    const ConfigView& view = documentView(session);
    EventPrinter printer{view.findController(static_cast<int32_t>(adapter.getAdapterID())),
                         static_cast<int32_t>(adapter.getAdapterID())};
    if (session.args.follow && !session.args.xml)
        return followEvents(session, adapter, printer);

    Outcome outcome;
    EventLogView log;
    std::string xml;
    if (session.args.xml) {
        outcome.ret = session.lib.getEvents(adapter, xml);
        outcome.text = xml;
        outcome.data = xml;
        return outcome;
    }
    outcome.ret = readEvents(session, adapter, log, xml);
    if (!succeeded(outcome.ret))
        return outcome;
    Json events = Json::array();
    // An empty queue reaches back to nothing, so the library calls it an overrun; say only
    // what is known.
    std::string text = log.overrun && !log.events.empty() ? std::string(kOverrunFirstLine) + "\n" : "";
    if (log.events.empty()) {
        text += "no events\n";
    } else {
        text += eventHeader() + "\n";
        EventPrinter jsonPrinter = printer;
        for (const EventView& e : log.events) {
            text += printer.row(e) + "\n";
            events.push_back(jsonPrinter.json(e));
        }
    }
    outcome.text = text;
    outcome.data = Json{{"overrun", log.overrun}, {"events", events}};
    return outcome;
}

// --- progress ---

namespace {

std::string volumeName(const ControllerView* controller, int32_t adapter, int32_t logicalDrive) {
    if (controller) {
        for (const VolumeView& v : controller->volumes) {
            if (v.logicalDriveID == logicalDrive)
                return v.address();
        }
    }
    return std::to_string(adapter) + "/?/" + std::to_string(logicalDrive);
}

// What one progress reading means, in a line without the volume's name.
std::string progressWords(const Progress& p) {
    if (p.getLogicalDrive() == code::kNoLogicalDrive)
        return "no volume";
    if (p.getType() != code::kProgressResync) {
        return p.getStatus() == 0 ? "no operation under way"
                                  : "no operation under way (" + decodeCode(CodeSet::kProgressStatus, p.getStatus()) + ")";
    }
    return "resync " + decodeCode(CodeSet::kProgressStatus, p.getStatus()) + ", " + std::to_string(p.getPercent()) +
           "% done";
}

Json progressJson(const Progress& p, const std::string& volume) {
    return Json{{"volume", p.getLogicalDrive() == code::kNoLogicalDrive ? Json(nullptr) : Json(volume)},
                {"logicalDrive", p.getLogicalDrive()},
                {"type", {{"value", p.getType()}, {"name", decodeCode(CodeSet::kProgressType, p.getType())}}},
                {"status", {{"value", p.getStatus()}, {"name", decodeCode(CodeSet::kProgressStatus, p.getStatus())}}},
                {"percent", p.getPercent()}};
}

bool running(const Progress& p) {
    return p.getLogicalDrive() != code::kNoLogicalDrive && p.getType() == code::kProgressResync &&
           p.getStatus() == code::kProgressRunning;
}

std::string clock(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// The bar a terminal shows: "1/0/0 resync [#########-----------]  45%  12.3 MB/s  ETA 1:05".
std::string barLine(const std::string& volume, int percent, double mbPerSecond, double etaSeconds, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') + "]";
    char rest[96];
    if (mbPerSecond > 0 && std::isfinite(etaSeconds))
        std::snprintf(rest, sizeof rest, " %3d%%  %.1f MB/s  ETA %s", percent, mbPerSecond, clock(etaSeconds).c_str());
    else
        std::snprintf(rest, sizeof rest, " %3d%%  rate unknown  ETA unknown", percent);
    return volume + " resync " + bar + rest;
}

Outcome watchProgress(Session& session, const Addr& adapter, const ControllerView* controller, Progress first) {
    using Clock = std::chrono::steady_clock;
    const double interval = std::stod(session.args.interval);
    const bool bar = !session.json && isTerminal(Stream::kOutput);
    const int32_t id = static_cast<int32_t>(adapter.getAdapterID());
    const std::string volume = volumeName(controller, id, first.getLogicalDrive());
    int32_t sizeMB = 0;
    if (controller) {
        for (const VolumeView& v : controller->volumes) {
            if (v.logicalDriveID == first.getLogicalDrive())
                sizeMB = v.dataSpaceMB;
        }
    }
    catchInterrupt();
    Outcome outcome;
    outcome.streamed = true;
    const auto start = Clock::now();
    const int startPercent = first.getPercent();
    int milestone = first.getPercent() / 10 * 10;
    Progress p = first;
    if (session.json)
        emitJson(progressJson(p, volume));
    else if (!bar)
        emit(volume + ": " + progressWords(p));
    while (running(p) && p.getPercent() < 100) {
        if (bar) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const double perSecond = elapsed > 0 ? (p.getPercent() - startPercent) / elapsed : 0;
            const double eta = perSecond > 0 ? (100 - p.getPercent()) / perSecond : INFINITY;
            std::cout << '\r' << barLine(volume, p.getPercent(), perSecond * sizeMB / 100.0, eta, 30) << "\033[K";
            std::cout.flush();
        }
        if (!waitSeconds(interval))
            break;
        const int before = p.getPercent();
        Progress next;
        outcome.ret = session.lib.getControllerProgress(adapter, next);
        if (!succeeded(outcome.ret))
            break;
        p = next;
        if (session.json && p.getPercent() != before) {
            emitJson(progressJson(p, volume));
        } else if (!bar && !session.json && running(p)) {
            // Plain lines at each tenth, so that a log gets a line now and then, not one a poll.
            while (milestone + 10 <= p.getPercent() && milestone + 10 < 100) {
                milestone += 10;
                emit(volume + ": resync " + std::to_string(milestone) + "%");
            }
        }
    }
    if (bar)
        std::cout << '\r' << "\033[K";
    if (!succeeded(outcome.ret)) {
        outcome.streamed = !bar && !session.json;
        return outcome;
    }
    std::string last;
    if (interrupted())
        last = "stopped watching at " + std::to_string(p.getPercent()) + "%";
    else if (p.getType() != code::kProgressResync || p.getPercent() >= 100)
        last = "resync finished";
    else
        last = progressWords(p);  // the resync stopped running before its end
    if (session.json)
        emitJson(Json{{"volume", volume}, {"end", last}, {"progress", progressJson(p, volume)}});
    else
        emit(volume + ": " + last);
    return outcome;
}

}  // namespace

void defineProgress(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm | kLogicalForm);
    sub.add_flag("--watch,-w", args.watch, "Follow the operation until it ends (a bar on a terminal); Ctrl-C ends");
    addInterval(sub, args, "1");
}

Outcome runProgress(Session& session) {
    const Addr asked = addressOf(session.args.address);
    // The library reports per controller; a logical drive's address asks its controller.
    const Addr adapter(asked.getAdapterID());
    const int32_t id = static_cast<int32_t>(adapter.getAdapterID());
    const ConfigView& view = configView(session);
    const ControllerView* controller = view.findController(id);
    if (asked.getType() == AddrType::LOGICAL) {
        const std::string missing = missingObject(view, asked);
        if (!missing.empty())
            return refused(missing);
    }
    Progress progress;
    Outcome outcome;
    outcome.ret = session.lib.getControllerProgress(adapter, progress);
    if (!succeeded(outcome.ret))
        return outcome;
    const std::string volume = volumeName(controller, id, progress.getLogicalDrive());
    if (asked.getType() == AddrType::LOGICAL &&
        static_cast<uint32_t>(progress.getLogicalDrive()) != asked.getLogicalDriveID()) {
        // The library reports per controller, on its first active volume only: with none
        // active nothing runs; otherwise another volume's report says nothing of this one.
        outcome.data = progressJson(progress, volume);
        if (progress.getLogicalDrive() == code::kNoLogicalDrive)
            outcome.text = session.args.address + ": no operation under way (no volume of controller " +
                           std::to_string(id) + " is active)";
        else
            outcome.shortfall = "the progress of " + session.args.address + " is not known: the library reports " +
                                "controller " + std::to_string(id) + "'s first active volume only, " + volume + " (" +
                                progressWords(progress) + ")";
        return outcome;
    }
    if (session.args.watch && running(progress))
        return watchProgress(session, adapter, controller, progress);
    const std::string subject =
        progress.getLogicalDrive() == code::kNoLogicalDrive ? "controller " + std::to_string(id) : volume;
    outcome.text = subject + ": " + progressWords(progress);
    outcome.data = progressJson(progress, volume);
    return outcome;
}

}  // namespace kelpra::tool
