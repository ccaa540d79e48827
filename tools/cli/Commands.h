// The subcommands: one per library operation, each defined by its arguments and by what it
// asks the library.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/Ret.h"
#include "tools/lab/LabCommands.h"
#include "tools/view/ConfigView.h"

class IRLib;
struct ControllerReadFailure;
class OperationGroup;

namespace CLI {
class App;
}

namespace kelpra::tool {

// What the command line gave the subcommand that runs. Every value has passed its option's
// check by the time a command runs.
struct Arguments {
    std::string address;
    std::vector<std::string> devices;
    std::string value;  // the state, mode, switch, number or name after the address
    std::string level;
    std::string size;  // megabytes
    bool pretty = false;
    bool brief = false;       // status: a line per controller and volume
    std::map<std::string, std::string> options;  // named options of the subcommands that take several
    bool xml = false;         // events: the log as the library wrote it
    bool follow = false;      // events: keep polling
    bool watch = false;       // progress: follow until the operation ends
    std::string interval;     // seconds between polls
    unsigned count = 0;       // events --follow: stop after this many events (0: never)
    std::string cursor;       // events --follow: the file that keeps where the follow left off
    bool fromStart = false;   // events --follow: begin with the oldest event the queue holds
    std::string expectMembersText;  // --expect-members: the volume's disks as the script saw them, DISK,...
    lab::LabOptions lab;      // lab: what the lab subcommand asks
    std::string topology;     // the machine's topology file (--machine or KELPRA_MACHINE), empty for the default
    std::string program;      // events --follow: run this for each new event
    std::string programTimeout;  // seconds the program may run
    bool syslog = false;      // events --follow: send each new event to syslog
    std::string syslogSocket;    // the syslog daemon's datagram socket
    std::vector<std::string> exclude;  // check: addresses of objects to leave out
};

// The exit status of a run that failed (a usage error exits 2).
constexpr int kExitFailed = 1;

// What a command ran into.
struct Outcome {
    Ret ret;
    std::string text;             // standard output on success
    nlohmann::ordered_json data;  // the same for --json; null when there is nothing to show
    bool creating = false;        // a refusal carries a creation check code
    // A command that decides its own exit status (check, metrics): its text is printed
    // whatever the result, `message` goes to standard error.
    std::optional<int> exitStatus;
    std::string message;
    bool streamed = false;        // the command printed its output as it went
    std::string refusal;          // why the tool itself refused, naming what does exist
    // The library answered success but the tool cannot say it did what was asked: a change
    // the configuration read afterwards does not show, a progress the controller does not
    // report. Why, as the failure line (exit 1); `data` still goes with --json.
    std::string shortfall;
    std::string failure;          // the failure line in full, where the command words it itself
    bool abandoned = false;       // work still runs on another thread: the process ends right after the report
};

// The state a command runs in: the library, after the configuration has been read.
struct Session {
    IRLib& lib;
    const Arguments& args;
    std::string document;  // the configuration document read before the command
    bool json = false;     // --json: streamed output is one JSON object per line
    std::optional<ConfigView> view;  // the document parsed, once a command asks for it
    bool viewHasFacts = false;       // addLibraryFacts has run on it
    const char* command = "";        // the subcommand's name, for the lines a stream prints
    // The controllers the configuration read left out for a failed request (status and show
    // run with them; any other command fails before it runs).
    std::vector<ControllerReadFailure> unread;
};

struct Command {
    const char* name;
    const char* summary;
    void (*define)(CLI::App& sub, Arguments& args);
    Outcome (*run)(Session& session);
    // For a command that destroys data or stops a controller: what it is about to do, as a
    // question ("Delete array 0/0 (RAID 1, optimal, 0:0:0 0:0:1)?"). Null for the others.
    std::string (*confirmation)(Session& session) = nullptr;
    // check and metrics read the machine themselves, so the configuration is not read
    // before they run; a command line they cannot take exits with `usageStatus` (a check
    // exits 3, UNKNOWN, as monitoring systems expect).
    bool readsMachineItself = false;
    int usageStatus = 2;
    // lab loads the lab file itself, which `lab init` has yet to make: no machine is installed.
    bool loadsLabItself = false;
    // What the command answers to a command line it cannot take (check: its UNKNOWN line
    // and data); null for the commands that answer only the message.
    Outcome (*usageAnswer)(const std::string& message) = nullptr;
    // status and show print what was read when some controller could not be read, and name
    // it; for the other commands such a read is a failure.
    bool showsWhatWasRead = false;
};

// Reads the configuration afresh into `document`, each controller on its own: a controller
// that could not be read is absent from it. The library keeps the tree it built.
Ret readConfiguration(IRLib& lib, std::string& document);

// The configuration document parsed, on the first call. Throws std::runtime_error when the
// document cannot be read.
const ConfigView& documentView(Session& session);

// The same with the library's facts added (addLibraryFacts), which reads the progress and
// the event log; a command that must change nothing before it is confirmed reads only the
// document.
const ConfigView& configView(Session& session);

// Why the addresses of the command line name nothing of the kind the subcommand takes, naming
// what exists; empty when they all do. Checked before the subcommand runs, so that the library
// is not called for an object that is not there (it would find a logical drive in another
// array, for one).
std::string addressRefusal(const Command& command, Session& session);

// With --expect-members: why the volume at the address is not the one of exactly those
// disks (ids are positions, so an address read earlier may name another volume since), or
// why the subcommand takes no such check; empty when the members are those expected.
std::string expectedMembersRefusal(const Command& command, Session& session);

// The disks of --expect-members: the words between its commas.
std::vector<std::string> splitMembers(const std::string& text);

// Every subcommand, in the order the help lists them.
std::span<const Command> commands();

// For a command that only reads, all at once (no follow, no watch, no question): its library
// operations from the configuration read to its last read held as one group
// (ops/OperationGroup.h), so that what one read serves the next. Null for the others.
std::unique_ptr<OperationGroup> readingTogether(const Command& command, const Arguments& args);

}  // namespace kelpra::tool
