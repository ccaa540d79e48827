/*
 * Builds the options and runs the reading subcommands: status, show, events, progress, count,
 * config, driver-version and supports. A define function declares options that fill Arguments,
 * with validators strict enough that the run functions can convert the text without checking it
 * again; a run function then answers an Outcome holding text, JSON data or a failure. The two
 * long-running paths, followEvents and watchProgress, write their lines as they go and mark the
 * Outcome as streamed. A follow reads the event log, lets FollowPosition pick the new events,
 * prints them through EventPrinter, passes them to EventHandOff and only then moves the position
 * on. Progress is read once, and the watch loop takes over only when that reading shows a running
 * resync.
 */
#include "tools/cli/ReadableCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "ops/IRLib.h"
#include "tools/console/Address.h"
#include "tools/console/Closest.h"
#include "tools/cli/EventCursor.h"
#include "tools/cli/CommandOptions.h"
#include "tools/view/Codes.h"
#include "tools/view/ConfigJson.h"
#include "tools/view/Envelope.h"
#include "tools/view/EventView.h"
#include "tools/handoff/EventHooks.h"
#include "tools/console/Numbers.h"
#include "tools/view/RetText.h"
#include "tools/process/StandardOutput.h"
#include "tools/view/StatusText.h"
#include "tools/console/Terminal.h"
#include "tools/xml/ConfigText.h"

namespace kelpra::tool {
namespace {

using Json = nlohmann::ordered_json;

// These limits are spelled out again in the message of intervalCheck, so a change here has to be
// made there too.
constexpr double kMinInterval = 0.05;
constexpr double kMaxInterval = 3600;

// Accepts a text that is wholly a number within the limits; an empty answer tells CLI11 that the
// value is good. It guards --interval and --program-timeout, whose texts later go through
// std::stod with no error handling of their own.
CLI::Validator intervalCheck() {
    return CLI::Validator(
        [](std::string& text) {
            try {
                // std::stod stops at the first character it cannot use, so the length read is
                // compared with the whole text: "2s" gives 2 with one of two characters used and
                // is refused. "nan" fails both range comparisons, and text with no number throws
                // and falls through to the message.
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

// The default is written into args.interval at once, so the run functions find a number there
// whether or not the option was given. The option is returned so that the caller can tie it to the
// flag it depends on.
CLI::Option* addInterval(CLI::App& sub, Arguments& args, const char* fallback) {
    args.interval = fallback;
    return sub.add_option("--interval", args.interval, std::string("Seconds between polls (default ") + fallback + ")")
        ->type_name("SECONDS")
        ->check(intervalCheck());
}

// "2 seconds", "0.5 seconds", "1 second".
std::string secondsText(double seconds) {
    // %g drops trailing zeros, which gives "2" and not "2.000000".
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return std::string(text) + (seconds == 1 ? " second" : " seconds");
}

// A failure of the tool's own check, before or instead of the library call: the library's
// answer for an address that names nothing.
Outcome refused(const std::string& why) {
    // Only the return code and the refusal are set; text and data stay empty, as nothing was read
    // for them.
    Outcome outcome;
    outcome.ret = Ret(RetCode::kBadRequest);
    outcome.refusal = why;
    return outcome;
}

// Adds the newline itself, so callers pass a line without one.
void emit(const std::string& line) { writeOutput(line + "\n"); }

// One line of a stream, in the run's envelope.
void emitJson(const Session& session, const Json& value) {
    // Each streamed value is wrapped as a success of its own, with status 0 and no message; a
    // failure that ends the stream is told by the Outcome instead.
    writeOutput(envelopeText({session.command, 0, "", std::nullopt, value}, true));
}

// --- status and show ---

}  // namespace

// The flag chooses between two text forms only; runStatus does not look at it under --json.
void defineStatus(CLI::App& sub, Arguments& args) {
    sub.add_flag("--brief", args.brief, "A line per controller and per volume (state, members, resync)");
}

// What was read is shown; a controller that could not be read is named, and the run exits 1.
void nameUnread(const ConfigView& view, Outcome& outcome) {
    // With every controller read, the outcome is left as it was, exit status included. Otherwise
    // the reasons are joined with "; " into one message, while text and data already filled in
    // stay.
    if (view.unread.empty())
        return;
    std::string words;
    for (const UnreadControllerView& failed : view.unread) words += (words.empty() ? "" : "; ") + failed.reason;
    outcome.exitStatus = kExitFailed;
    outcome.message = "could not read " + words;
}

Outcome runStatus(Session& session) {
    const ConfigView& view = configView(session);
    Outcome outcome;
    // Each form only when it is the one asked for: the whole configuration is large.
    if (session.json)
        outcome.data = configJson(view);
    else
        outcome.text = session.args.brief ? briefText(view) : statusText(view);
    // Comes after the forms are filled because it only adds the message and exit status: a partly
    // read configuration is still printed.
    nameUnread(view, outcome);
    return outcome;
}

void defineShow(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADDRESS", kAdapterForm | kChannelForm | kDeviceForm | kArrayForm | kLogicalForm);
}

// showText doubles as the check that the address names something: without a text its error becomes
// the refusal, and objectJson is not reached for an object that was not found. Text and JSON are
// both filled here, whichever was asked for, since one object is small beside the whole
// configuration.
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
    nameUnread(view, outcome);
    return outcome;
}

// --- events ---

namespace {

// A poll that fails is tried again after a pause that doubles from the interval, up to 16
// intervals or a minute, whichever is shorter; this many failures in a row end the follow.
constexpr int kFollowFailuresInARow = 10;
// With the default interval of 2 seconds this is the limit that counts, 32 seconds; from an
// interval of 4 seconds up, kLongestPause is the shorter one.
constexpr double kLongestPauseInIntervals = 16;
constexpr double kLongestPause = 60;

// The host's local time now: "2026-12-25 23:15:02" for a row, ISO 8601 with the offset
// ("2026-12-25T23:15:02+01:00") for JSON.
std::string hostTime(bool iso) {
    // An empty string is the answer when the local time cannot be worked out, and
    // EventPrinter::row then leaves the time cell out.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localTime(now, local))
        return "";
    char text[40];
    std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S%z" : "%Y-%m-%d %H:%M:%S", &local);
    std::string out = text;
    // strftime writes %z without a colon, so one goes in before the last two digits. The length
    // check keeps the position valid should the text be shorter than an offset.
    if (iso && out.size() >= 5)
        out.insert(out.size() - 2, ":");  // +0100 -> +01:00
    return out;
}

// Fixed widths, so that rows printed one by one while following line up with the header.
std::string eventRow(const std::string& time, const std::string& number, const std::string& sequence,
                     const std::string& event, const std::string& reason, const std::string& object,
                     const std::string& data) {
    // The time comes with its own padding, or empty, and so has no width here. The widths are
    // minimums: a longer cell pushes the rest of its row to the right, and a row beyond 599
    // characters is cut by snprintf.
    char line[600];
    std::snprintf(line, sizeof line, "%s%-4s  %-11s  %-20s  %-23s  %-22s  %s", time.c_str(), number.c_str(),
                  sequence.c_str(), event.c_str(), reason.c_str(), object.c_str(), data.c_str());
    // Padding is removed from the end, so an event without data leaves no trailing blanks.
    std::string text = line;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// 19 is the length of "2026-12-25 23:15:02"; the two blanks after it match the space between the
// other columns.
std::string timeCell(const std::string& time) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%-19s  ", time.c_str());
    return cell;
}

// Goes through eventRow like the events themselves, so a changed width moves header and rows
// together.
std::string eventHeader(bool withTime) {
    return eventRow(withTime ? timeCell("TIME") : "", "#", "SEQUENCE", "EVENT", "REASON", "OBJECT", "DATA");
}

// "after" and "before" are the sequence numbers on either side of the gap, not the first and last
// lost ones.
Json lostJson(const EventGap& gap) {
    return Json{{"after", gap.after}, {"before", gap.before}, {"count", gap.count()}};
}

// The same gap as lostJson in words, for standard error, with the verb matched to the count.
std::string lostLine(const EventGap& gap) {
    return std::to_string(gap.count()) + (gap.count() == 1 ? " event was" : " events were") +
           " lost: the queue goes from sequence " + std::to_string(gap.after) + " to " + std::to_string(gap.before);
}

// Turns events into rows or JSON and numbers them across the whole run. row and json each advance
// the number, so an event must go through just one of them; record only repeats a number already
// given. The controller is borrowed, may be null, and is set again by followEvents for every poll
// that gets as far as printing.
struct EventPrinter {
    const ControllerView* controller;
    int32_t adapter;
    unsigned number = 0;

    std::string row(const EventView& e, const std::string& time = "") {
        ++number;
        return eventRow(time.empty() ? "" : timeCell(time), std::to_string(number),
                        std::to_string(static_cast<uint32_t>(e.context)), e.name(), e.reason ? e.reasonName() : "-",
                        e.subject(controller, adapter), e.dataText());
    }

    Json json(const EventView& e) {
        ++number;
        return record(e, number);
    }

    // The event as --json prints it, with the number it was printed under.
    Json record(const EventView& e, unsigned shownAs) const {
        Json out;
        out["number"] = shownAs;
        // The context is held as a signed 32-bit value but shown unsigned: -1 appears as
        // 4294967295, so numbers past 2147483647 do not turn negative in the output.
        out["sequence"] = static_cast<uint32_t>(e.context);
        out["event"] = Json{{"value", e.code}, {"name", e.name()}};
        out["element"] = e.element;
        out["reason"] = e.reason ? Json{{"value", *e.reason}, {"name", e.reasonName()}} : Json(nullptr);
        out["object"] = e.subject(controller, adapter);
        // Starting from an object makes an event without attributes print {} and not null. An
        // attribute for which value gives no number keeps its name, with null beside it.
        Json data = Json::object();
        for (const auto& [name, value] : e.attributes) {
            const std::optional<int64_t> word = e.value(name);
            data[name] = word ? Json(*word) : Json(nullptr);
        }
        out["data"] = data;
        return out;
    }
};

// A failed library call comes back as its Ret with log untouched, while an answer that does not
// parse throws. followEvents catches that and counts it as a failed poll; runEvents lets it end
// the command.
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
    // The difference is taken unsigned, where wrapping is defined, and its sign is read
    // afterwards. With b at 4294967295 and a at 2 the difference is 3, so a is later; with a at 5
    // and b at 9 it is -4, so a is earlier. Equal numbers are not after each other.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0;
}

// Goes to standard error, so that rows or JSON on standard output stay free of remarks.
void warn(const Session& session, const std::string& line) {
    std::cerr << "kelpra: " << session.command << ": " << line << '\n';
    std::cerr.flush();
}

constexpr double kDefaultProgramTimeout = 30;

// The configuration as it is now, read after the events of a poll: it names what they report
// as it stands after them (the volume that an event announces). Nothing when it cannot be read.
std::optional<ConfigView> configurationNow(Session& session) {
    // A failed read and a document that does not parse give the same empty answer, and the error
    // text is dropped: the event is still printed, only without a controller to name its object
    // from.
    std::string document;
    if (readConfiguration(session.lib, document).GetReturnCode() != RetCode::kSuccess)
        return std::nullopt;
    std::string error;
    return parseConfigView(document, error);
}

// Where each new event goes besides standard output: the administrator's program and syslog.
// A failure is said on standard error and the follow goes on.
class EventHandOff {
public:
    // Settles the timeout and socket before the first poll, so that a missing syslog socket ends
    // the command before any event is printed.
    EventHandOff(Session& session, int32_t adapter) : session_(session), adapter_(adapter) {
        const Arguments& args = session.args;
        // Seconds become whole milliseconds: "2.5" gives 2500 and the smallest accepted value,
        // "0.05", gives 50. An empty text keeps the default of timeout_.
        if (!args.programTimeout.empty())
            timeout_ = std::chrono::milliseconds(std::llround(std::stod(args.programTimeout) * 1000));
        if (args.syslog && args.syslogSocket.empty() && defaultSyslogSocket().empty())
            throw std::runtime_error("--syslog: this system has no syslog socket");
        socket_ = args.syslogSocket.empty() ? defaultSyslogSocket() : args.syslogSocket;
    }

    // Lets followEvents skip building the JSON record when neither a program nor syslog was asked
    // for.
    bool active() const { return !session_.args.program.empty() || session_.args.syslog; }

    // `controller` is the controller as read after the event, which the syslog messages judge
    // their severity by; null when it could not be read.
    void handOff(const EventView& e, const std::string& object, const Json& record,
                 const ControllerView* controller) {
        // The program comes first and syslog second, each with its own failure message, so trouble
        // with one does not keep the event from the other. The next event waits until runProgram
        // has returned.
        const Arguments& args = session_.args;
        if (!args.program.empty()) {
            Json input = record;
            input["controller"] = adapter_;
            // The replace handler puts a substitute character where a string is not valid UTF-8.
            // The default handler would throw, and since this call is outside the try block of
            // followEvents, one odd byte would end the follow.
            const ProgramEnd end =
                runProgram(args.program, eventVariables(adapter_, e, object),
                           input.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", timeout_);
            const std::string failure = programFailure(args.program, e.context, end, timeout_);
            if (!failure.empty())
                warn(failure);
        }
        if (args.syslog) {
            const EventMessage message = eventMessage(adapter_, e, object, controller);
            std::string error;
            if (!sendSyslog(socket_, message.severity, message.text, error))
                warn("syslog, event " + std::to_string(e.context) + ": " + error);
        }
    }

private:
    void warn(const std::string& text) {
        // std::cout is flushed first so that text still buffered there is out before the complaint
        // about it.
        std::cout.flush();
        std::cerr << "kelpra: events: " << text << std::endl;
    }

    Session& session_;
    int32_t adapter_;
    std::chrono::milliseconds timeout_{static_cast<int64_t>(kDefaultProgramTimeout * 1000)};
    std::string socket_;
};

// Where a follow stands in the controller's numbering: the last event it handed on, kept in
// the cursor file when there is one.
class FollowPosition {
public:
    // Three starts are possible. Without a stored cursor the events already held count as seen,
    // unless --from-start was given; with one, the follow goes on after the stored number and
    // --from-start changes nothing. A cursor of another controller is refused, because its number
    // belongs to a different numbering.
    FollowPosition(const Session& session, int32_t adapter) : session_(session), adapter_(adapter) {
        const Arguments& args = session.args;
        heldAreOld_ = !args.fromStart;
        if (args.cursor.empty())
            return;
        const std::optional<EventCursor> kept = loadEventCursor(args.cursor);
        if (!kept)
            return;
        if (kept->controller != adapter)
            throw std::runtime_error("the cursor file " + args.cursor + " is for controller " +
                                     std::to_string(kept->controller) + ", not " + std::to_string(adapter));
        if (kept->sequence)
            newest_ = static_cast<int32_t>(*kept->sequence);
        // This holds for a cursor without a sequence too. Such a file was written while the queue
        // was empty, so whatever the queue holds now came later and must be handed on.
        heldAreOld_ = false;
    }

    // A follow without a position to go on from takes the events held at its first read as
    // already seen; true when that read was this one.
    bool takeAsSeen(const EventLogView& log) {
        // Has to be asked on each good poll before fresh, and can be true only once. An empty
        // first read also uses it up, so events in the next read are new.
        if (!heldAreOld_)
            return false;
        heldAreOld_ = false;
        if (!log.events.empty())
            newest_ = log.events.back().context;
        // Saved even when the queue was empty, so that a restart knows the follow had begun and
        // does not skip what arrived in between.
        keep();
        return true;
    }

    // The events that came after the last one handed on, oldest first.
    std::vector<EventView> fresh(const EventLogView& log) {
        // The test for newest_ must come first, as startedAfresh dereferences it. With 5000 as the
        // last number and a queue of 1 to 12, no event is at or after 5000: the position is
        // forgotten and all twelve are returned as new.
        if (newest_ && startedAfresh(log)) {
            warn(session_, "the controller numbers its events afresh: the queue holds sequence " +
                               std::to_string(static_cast<uint32_t>(log.events.front().context)) + " to " +
                               std::to_string(static_cast<uint32_t>(log.events.back().context)) +
                               ", the follow had reached " + std::to_string(static_cast<uint32_t>(*newest_)));
            newest_.reset();
        }
        std::vector<EventView> out;
        for (const EventView& e : log.events) {
            if (!newest_ || after(e.context, *newest_))
                out.push_back(e);
        }
        return out;
    }

    // Empty until an event was handed on or taken as seen, and again after fresh has noticed a new
    // numbering.
    const std::optional<int32_t>& newest() const { return newest_; }

    // Called once an event has been printed and handed off. A stop in between makes a restart with
    // the cursor repeat that event and not lose it.
    void handedOn(const EventView& e) {
        newest_ = e.context;
        keep();
    }

private:
    // The queue keeps the newest events: one that holds neither the last event handed on nor
    // any after it comes from a controller that started its numbering again.
    bool startedAfresh(const EventLogView& log) const {
        // An empty queue says nothing about the numbering, so the position is kept.
        if (log.events.empty())
            return false;
        for (const EventView& e : log.events) {
            if (e.context == *newest_ || after(e.context, *newest_))
                return false;
        }
        return true;
    }

    // A cursor file that cannot be written is said and the follow goes on: ending it would
    // only have a restart hand the same events on again.
    void keep() {
        const std::string& path = session_.args.cursor;
        if (path.empty())
            return;
        // Without a position the cursor is written with no sequence, the form that the constructor
        // reads as "everything held is new".
        EventCursor cursor{adapter_, std::nullopt};
        if (newest_)
            cursor.sequence = static_cast<uint32_t>(*newest_);
        std::string error;
        if (!saveEventCursor(path, cursor, error))
            warn(session_, "the cursor file " + path + " was not written: " + error);
    }

    const Session& session_;
    int32_t adapter_;
    // True while the events of the first read are still to be skipped.
    bool heldAreOld_ = true;
    std::optional<int32_t> newest_;
};

// Polls until an interrupt, the requested count, or too many failures in a row. The position and
// hand-off are built before the header is printed, so a wrong cursor or missing socket gives only
// its error.
Outcome followEvents(Session& session, const Addr& adapter, EventPrinter& printer) {
    const Arguments& args = session.args;
    const double interval = std::stod(args.interval);
    FollowPosition position(session, printer.adapter);
    EventHandOff handOff(session, printer.adapter);
    catchInterrupt();
    Outcome outcome;
    outcome.streamed = true;
    int failures = 0;
    double pause = interval;
    if (!session.json)
        emit(eventHeader(true));
    while (!interrupted()) {
        EventLogView log;
        std::string xml;
        std::string failure;
        // Both kinds of trouble, a failing Ret and a thrown parse error, end up as text in
        // failure, so the retry logic below has one case to handle.
        try {
            outcome.ret = readEvents(session, adapter, log, xml);
            if (!succeeded(outcome.ret))
                failure = describeFailure(outcome.ret);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            if (++failures >= kFollowFailuresInARow) {
                outcome.failure = std::to_string(failures) + " polls in a row failed; the last: " + failure;
                // When readEvents throws, outcome.ret is not assigned and may still hold an
                // earlier success; the code is replaced so that giving up does not look like one.
                if (succeeded(outcome.ret))
                    outcome.ret = Ret(RetCode::kBadRequest);
                return outcome;
            }
            warn(session, "poll failed: " + failure + "; trying again in " + secondsText(pause) + " (" +
                              std::to_string(failures) + " of " + std::to_string(kFollowFailuresInARow) +
                              " failures in a row end it)");
            if (!waitSeconds(pause))
                break;
            // With an interval of 2 the pauses run 2, 4, 8, 16, 32 and then stay at 32; with 10
            // they run 10, 20, 40, 60. For an interval above a minute the larger of the two is the
            // limit, so that the pause never drops below the interval asked for.
            pause = std::min({pause * 2, interval * kLongestPauseInIntervals, std::max(kLongestPause, interval)});
            continue;
        }
        if (failures > 0)
            warn(session, "polling again after " + std::to_string(failures) + " failed poll" +
                              (failures == 1 ? "" : "s"));
        // Any good poll clears the count and the pause, since only failures in a row end the
        // follow.
        failures = 0;
        pause = interval;
        if (position.takeAsSeen(log)) {
            if (!waitSeconds(interval))
                break;
            continue;
        }
        // Taken once a poll, so all events of one poll carry the same time. It tells when they
        // were read, not when they happened.
        const std::string time = hostTime(false);
        const std::string isoTime = hostTime(true);
        const std::vector<EventView> fresh = position.fresh(log);
        // A gap between the last event handed on and the oldest new one is a loss too.
        std::vector<EventView> numbered;
        // newest must be asked after fresh, which clears it when the numbering began again;
        // otherwise the jump back would be reported as a loss. The added entry has only its
        // context set and serves gapsIn alone: with 40 handed on and 43 the oldest new event, the
        // gap from 40 to 43 is found.
        if (position.newest() && !fresh.empty()) {
            EventView last;
            last.context = *position.newest();
            numbered.push_back(last);
        }
        numbered.insert(numbered.end(), fresh.begin(), fresh.end());
        std::vector<EventGap> gaps = gapsIn(numbered);
        size_t nextGap = 0;
        std::optional<ConfigView> now;
        // The configuration is read only when there are events to name, so a quiet poll costs one
        // library call.
        if (!fresh.empty())
            now = configurationNow(session);
        // The pointer leads into now, which ends with this pass of the loop; it must be set again
        // before the printer is used in the next one.
        printer.controller = now ? now->findController(printer.adapter) : nullptr;
        for (const EventView& e : fresh) {
            // gaps follow the order of the events, so one index moving forward is enough, and a
            // loss is told just before the event that follows it.
            while (nextGap < gaps.size() && gaps[nextGap].before == static_cast<uint32_t>(e.context)) {
                const EventGap& gap = gaps[nextGap++];
                if (session.json)
                    emitJson(session, Json{{"readAt", isoTime}, {"lost", lostJson(gap)}});
                else
                    warn(session, lostLine(gap));
            }
            if (session.json) {
                // json and row are where the number advances, so the record made for the hand-off
                // below must come after them to carry the printed number.
                Json row = printer.json(e);
                row["readAt"] = isoTime;
                emitJson(session, row);
            } else {
                emit(printer.row(e, time));
            }
            if (handOff.active())
                handOff.handOff(e, e.subject(printer.controller, printer.adapter), printer.record(e, printer.number),
                                printer.controller);
            position.handedOn(e);
            // Zero means no limit; countCheck refuses a typed 0. The position was saved just
            // above, so with a cursor file the events of this poll that were not reached come
            // first in the next run.
            if (args.count != 0 && printer.number >= args.count)
                return outcome;
        }
        if (!waitSeconds(interval))
            break;
    }
    return outcome;
}

// value_or(0) folds text that is no number into the same case as zero, and both get the one
// message.
CLI::Validator countCheck() {
    return CLI::Validator(
        [](std::string& text) {
            return parseUnsigned32(text, false).value_or(0) != 0
                       ? std::string()
                       : "'" + text + "' is not a number of events (a whole number from 1 to 4294967295)";
        },
        "", "N");
}

}  // namespace

void defineEvents(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm);
    sub.add_flag("--xml", args.xml, "Print the log as the library wrote it (XML)");
    // Kept in a variable because the options below need it: given without --follow, they are
    // refused by the parser and not silently ignored.
    CLI::Option* follow =
        sub.add_flag("--follow,-f", args.follow, "Keep polling and print new events as they come; Ctrl-C ends");
    addInterval(sub, args, "2")->needs(follow);
    sub.add_option("--count", args.count, "With --follow: stop after this many events (1 or more)")
        ->type_name("N")
        ->check(countCheck())
        ->needs(follow);
    sub.add_option("--cursor", args.cursor,
                   "With --follow: keep in FILE where the follow left off, and go on from there when FILE exists")
        ->type_name("FILE")
        ->needs(follow);
    sub.add_flag("--from-start", args.fromStart,
                 "With --follow: begin with the oldest event the queue holds, not with the next one to come")
        ->needs(follow);
    CLI::Option* program =
        sub.add_option("--program", args.program,
                       "With --follow: run PROGRAM for each new event, without arguments or a shell; the event is in "
                       "its environment (KELPRA_*) and on its standard input as JSON")
            ->type_name("PROGRAM")
            ->needs(follow);
    // Empty stands for "not given", and EventHandOff then keeps its own default.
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

// Reads the log once, or passes on to followEvents. --xml is looked at first: together with
// --follow it still gives a single read of the raw document.
Outcome runEvents(Session& session) {
    const Addr adapter = addressOf(session.args.address);
    // The document alone, without the library facts: reading them reads the event log too.
    const ConfigView& view = documentView(session);
    // The controller may be null when the document does not hold it; the number beside it still
    // says whose events these are.
    EventPrinter printer{view.findController(static_cast<int32_t>(adapter.getAdapterID())),
                         static_cast<int32_t>(adapter.getAdapterID())};
    if (session.args.follow && !session.args.xml)
        return followEvents(session, adapter, printer);

    Outcome outcome;
    EventLogView log;
    std::string xml;
    if (session.args.xml) {
        // The raw form goes past readEvents, so a log that the parser would reject can still be
        // printed.
        outcome.ret = session.lib.getEvents(adapter, xml);
        outcome.text = xml;
        outcome.data = xml;
        return outcome;
    }
    outcome.ret = readEvents(session, adapter, log, xml);
    if (!succeeded(outcome.ret))
        return outcome;
    // Only a gap in the numbering shows a loss: what came before the oldest event held
    // cannot be told from one read.
    const std::vector<EventGap> gaps = gapsIn(log.events);
    Json lost = Json::array();
    for (const EventGap& gap : gaps) lost.push_back(lostJson(gap));
    // As text, losses go to standard error and the rows to standard output; as JSON both are in
    // the one document, with "lost" an empty array when the numbering has no gap.
    if (!session.json) {
        for (const EventGap& gap : gaps) warn(session, lostLine(gap));
        std::string text = log.events.empty() ? "no events\n" : eventHeader(false) + "\n";
        for (const EventView& e : log.events) text += printer.row(e) + "\n";
        outcome.text = text;
        return outcome;
    }
    Json events = Json::array();
    for (const EventView& e : log.events) events.push_back(printer.json(e));
    outcome.data = Json{{"lost", lost}, {"events", events}};
    return outcome;
}

// --- progress ---

namespace {

// A volume missing from the configuration still gets a name with the part that is unknown marked,
// such as "1/?/3" for logical drive 3 of controller 1.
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
    // The order matters: without a logical drive the other fields are not looked at, and the
    // percentage is told only for a resync.
    if (p.getLogicalDrive() == code::kNoLogicalDrive)
        return "no volume";
    if (p.getType() != code::kProgressResync) {
        return p.getStatus() == 0 ? "no operation under way"
                                  : "no operation under way (" + decodeCode(CodeSet::kProgressStatus, p.getStatus()) + ")";
    }
    return "resync " + decodeCode(CodeSet::kProgressStatus, p.getStatus()) + ", " + std::to_string(p.getPercent()) +
           "% done";
}

// volume is null when the reading names no logical drive, so that a made-up name such as "0/?/..."
// does not reach the JSON.
Json progressJson(const Progress& p, const std::string& volume) {
    return Json{{"volume", p.getLogicalDrive() == code::kNoLogicalDrive ? Json(nullptr) : Json(volume)},
                {"logicalDrive", p.getLogicalDrive()},
                {"type", {{"value", p.getType()}, {"name", decodeCode(CodeSet::kProgressType, p.getType())}}},
                {"status", {{"value", p.getStatus()}, {"name", decodeCode(CodeSet::kProgressStatus, p.getStatus())}}},
                {"percent", p.getPercent()}};
}

// Decides both whether a watch starts and whether it goes on. A resync in another status is not
// running, so the watch ends on it.
bool running(const Progress& p) {
    return p.getLogicalDrive() != code::kNoLogicalDrive && p.getType() == code::kProgressResync &&
           p.getStatus() == code::kProgressRunning;
}

std::string clock(double seconds) {
    // Rounded before it is split, so 59.6 becomes "1:00" and not "0:60". 65 gives "1:05" and 3725
    // gives "1:02:05".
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
    // The clamp keeps both string lengths from going negative, while the figure beside the bar is
    // printed as read. At 45% and a width of 30, 13 places are filled and 17 are dashes.
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(width - filled), '-') + "]";
    char rest[96];
    // Both values or neither: a volume of unknown size has a rate of 0, and its ETA is then shown
    // as unknown too.
    if (mbPerSecond > 0 && std::isfinite(etaSeconds))
        std::snprintf(rest, sizeof rest, " %3d%%  %.1f MB/s  ETA %s", percent, mbPerSecond, clock(etaSeconds).c_str());
    else
        std::snprintf(rest, sizeof rest, " %3d%%  rate unknown  ETA unknown", percent);
    return volume + " resync " + bar + rest;
}

// Follows the progress that `read` answers, first read as `first`.
Outcome watchProgress(Session& session, const std::function<Ret(Progress&)>& read, const ControllerView* controller,
                      int32_t id, Progress first) {
    using Clock = std::chrono::steady_clock;
    const double interval = std::stod(session.args.interval);
    const bool bar = !session.json && isTerminal(Stream::kOutput);
    const std::string volume = volumeName(controller, id, first.getLogicalDrive());
    // Stays 0 when the volume is not in the configuration, which barLine shows as an unknown rate.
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
    // Rounded down to a tenth: a watch that begins at 47 starts from 40, so its next line is for
    // 50 and not for a tenth already passed.
    int milestone = first.getPercent() / 10 * 10;
    Progress p = first;
    if (session.json)
        emitJson(session, progressJson(p, volume));
    else if (!bar)
        emit(volume + ": " + progressWords(p));
    while (running(p) && p.getPercent() < 100) {
        if (bar) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // The rate is the average since the watch began, measured from startPercent, as the
            // time before it is not known. From 40% to 45% in 50 seconds is 0.1% a second, which
            // leaves 550 seconds, "9:10"; on a volume of 36000 MB it is 36 MB/s. Until the
            // percentage moves the ETA is infinite and shown as unknown.
            const double perSecond = elapsed > 0 ? (p.getPercent() - startPercent) / elapsed : 0;
            const double eta = perSecond > 0 ? (100 - p.getPercent()) / perSecond : INFINITY;
            // The carriage return goes back to the start of the line, and the escape sequence
            // clears what a longer earlier bar left behind it.
            std::cout << '\r' << barLine(volume, p.getPercent(), perSecond * sizeMB / 100.0, eta, 30) << "\033[K";
            std::cout.flush();
        }
        if (!waitSeconds(interval))
            break;
        const int before = p.getPercent();
        // Read into a fresh object, so that a failed read leaves p at the last good one.
        Progress next;
        outcome.ret = read(next);
        if (!succeeded(outcome.ret))
            break;
        p = next;
        // An unchanged percentage prints nothing; a resync that stops without moving is told by
        // the closing object.
        if (session.json && p.getPercent() != before) {
            emitJson(session, progressJson(p, volume));
        } else if (!bar && !session.json && running(p)) {
            // Plain lines at each tenth, so that a log gets a line now and then, not one a poll.
            while (milestone + 10 <= p.getPercent() && milestone + 10 < 100) {
                milestone += 10;
                emit(volume + ": resync " + std::to_string(milestone) + "%");
            }
        }
    }
    // The bar is wiped before anything else is written, so the last line does not land on top of
    // its remains.
    if (bar)
        std::cout << '\r' << "\033[K";
    if (!succeeded(outcome.ret)) {
        outcome.streamed = !bar && !session.json;
        return outcome;
    }
    std::string last;
    // An interrupt is asked about first, so it is reported as such whatever the last reading was.
    // A reading that is no longer a resync counts as finished even if the last percentage seen was
    // lower, since the end can fall between two polls.
    if (interrupted())
        last = "stopped watching at " + std::to_string(p.getPercent()) + "%";
    else if (p.getType() != code::kProgressResync || p.getPercent() >= 100)
        last = "resync finished";
    else
        last = progressWords(p);  // the resync stopped running before its end
    if (session.json)
        emitJson(session, Json{{"volume", volume}, {"end", last}, {"progress", progressJson(p, volume)}});
    else
        emit(volume + ": " + last);
    return outcome;
}

}  // namespace

void defineProgress(CLI::App& sub, Arguments& args) {
    addAddress(sub, args, "ADAPTER", kAdapterForm | kLogicalForm);
    CLI::Option* watch =
        sub.add_flag("--watch,-w", args.watch, "Follow the operation until it ends (a bar on a terminal); Ctrl-C ends");
    addInterval(sub, args, "1")->needs(watch);
}

// Takes one reading and either reports it or hands it to watchProgress. With --watch and nothing
// running it answers at once, without waiting for an operation to begin.
Outcome runProgress(Session& session) {
    const Addr asked = addressOf(session.args.address);
    const bool ofDrive = asked.getType() == AddrType::LOGICAL;
    const Addr adapter(asked.getAdapterID());
    const int32_t id = static_cast<int32_t>(adapter.getAdapterID());
    // The document alone: the progress shown is this controller's, read once below.
    const ConfigView& view = documentView(session);
    const ControllerView* controller = view.findController(id);
    if (ofDrive) {
        // Asked only for a logical drive, before the library is called, so that a wrong address is
        // refused with the reason in words.
        const std::string missing = missingObject(view, asked);
        if (!missing.empty())
            return refused(missing);
    }
    // A logical drive reports its own progress, a controller the volume whose resync runs
    // (else its first active volume).
    const auto read = [&](Progress& progress) {
        return ofDrive ? session.lib.getLogicalDriveProgress(asked, progress)
                       : session.lib.getControllerProgress(adapter, progress);
    };
    Progress progress;
    Outcome outcome;
    outcome.ret = read(progress);
    if (!succeeded(outcome.ret))
        return outcome;
    const std::string volume = volumeName(controller, id, progress.getLogicalDrive());
    if (session.args.watch && running(progress))
        return watchProgress(session, read, controller, id, progress);
    // Without a logical drive there is no volume to name, so the line is about the controller:
    // "controller 0: no volume".
    const std::string subject =
        progress.getLogicalDrive() == code::kNoLogicalDrive ? "controller " + std::to_string(id) : volume;
    outcome.text = subject + ": " + progressWords(progress);
    outcome.data = progressJson(progress, volume);
    return outcome;
}

// --- count, config, driver-version, supports ---

namespace {

// The library's operations, in the order of its interface.
const std::vector<std::string>& operationNames() {
    // Built on the first call and kept for the run, so the reference returned stays valid.
    // operationCheck accepts exactly these names, so an operation added to the library must be
    // added here before supports can ask for it.
    static const std::vector<std::string> names{
        "getControllerCount", "getControllerConfig", "getControllerProgress", "getDeviceDriverVersion",
        "setPhysicalDeviceState", "createLogicalDrive", "createAssignedHotSpare", "identifyPhysicalDrive",
        "deleteArray", "deleteLogicalDrive", "resetAdapterRaidConfig", "initializeLogicalDrive", "synchronizeArray",
        "synchronizeLogicalDrive", "setAdapterChannelInitID", "setDeviceTransferSpeed",
        "setHardDriveWriteCacheEnable", "getHardDriveWriteCacheEnable", "setAdapterDefective", "setAttendanceMode",
        "deleteAllArrays", "getEvents", "getSystem", "supportsMethod", "getName", "buildChildren", "setDebugMask",
        "unblockLogicalDrive", "enableBatteryBackupCache", "setHostConfigID", "setMergeGroupID", "setWritePolicy",
        "setPartnerConfigID", "setDataScrub", "hotSwapRebuild", "scanForDrives", "clearAdapterRaidConfig",
        "importConfiguration", "setStripeSize", "clearEventLog"};
    return names;
}

// A misspelt name is refused, with the closest one suggested where there is one, so that a "no"
// from runSupports is about the operation and not about a typing error.
CLI::Validator operationCheck() {
    return CLI::Validator(
        [](std::string& text) {
            const std::vector<std::string>& names = operationNames();
            if (std::find(names.begin(), names.end(), text) != names.end())
                return std::string();
            std::string error = "'" + text + "' is not an operation of the library";
            if (std::optional<std::string> near = closestName(text, names))
                error += " (did you mean '" + *near + "'?)";
            error += "; the operations are:";
            for (const std::string& name : names) error += " " + name;
            return error;
        },
        "", "NAME");
}

}  // namespace

Outcome runCount(Session& session) {
    // Starts at 0, so the outcome has a defined number even if the call fails without setting it.
    int count = 0;
    const Ret ret = session.lib.getControllerCount(count);
    Outcome outcome = done(ret, std::to_string(count));
    outcome.data = count;
    return outcome;
}

void defineConfig(CLI::App& sub, Arguments& args) { sub.add_flag("--pretty", args.pretty, "Indent the document"); }

// Makes no library call: the document is the one the session already holds.
Outcome runConfig(Session& session) {
    Outcome outcome = done(Ret(), session.document);
    if (session.args.pretty) {
        std::optional<std::string> indented = indentDocument(session.document);
        if (!indented)
            throw std::runtime_error("the configuration document does not parse as XML; run without --pretty");
        outcome.text = std::move(*indented);
    }
    // Copied from the text after the indenting, so JSON output carries the same form that was
    // asked for.
    outcome.data = outcome.text;
    return outcome;
}

Outcome runDriverVersion(Session& session) {
    // The library may replace the buffer; whatever the pointer holds afterwards is ours.
    char* buffer = static_cast<char*>(std::malloc(1));
    if (!buffer)
        return done(Ret(RetCode::kNoMemory), "");
    buffer[0] = '\0';
    Ret ret = session.lib.getDeviceDriverVersion(addressOf(session.args.address), &buffer);
    // Copied before the free below, with a null pointer read as an empty version.
    std::string version = buffer ? buffer : "";
    std::free(buffer);
    Outcome outcome = done(ret, version);
    outcome.data = version;
    return outcome;
}

void defineSupports(CLI::App& sub, Arguments& args) {
    sub.add_option("NAME", args.value, "Operation name, such as getEvents")
        ->required()
        ->type_name("")
        ->check(operationCheck());
}

// "no" is an answer and not a failure: both results go out with a default Ret, and the JSON data
// is the plain true or false.
Outcome runSupports(Session& session) {
    const bool supported = session.lib.supportsMethod(session.args.value.c_str());
    Outcome outcome = done(Ret(), supported ? "yes" : "no");
    outcome.data = supported;
    return outcome;
}

}  // namespace kelpra::tool
