// kelpra lab ...: changes to a lab that keeps its state in a file, made as the world makes
// them to real hardware (README.md).
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kelpra::tool::lab {

// What the command line asked of the lab.
struct LabOptions {
    std::string action;  // "init", "fail", ..., "fault add", "clock advance", "show"
    std::string file;    // init: the lab file to make
    std::string from;    // init: the topology it starts from (empty: the built-in lab)
    std::string address;
    std::string size;  // insert: megabytes
    std::string vendor, product, serial;
    std::vector<std::string> fields;  // fault add: KEY=VALUE of the faults key
    std::string duration;             // clock advance
};

// What the lab answered: exit status 0 done, 1 the lab refused the change, 2 the command line
// or the machine does not allow it; the text for standard output and the message for standard
// error.
struct LabAnswer {
    int status = 0;
    std::string out;
    std::string err;
};

// Adds the lab's subcommands under `lab`.
void defineLab(CLI::App& lab, LabOptions& options);

// Carries out what `options` asks on the machine of `topology` (the --machine file or
// KELPRA_MACHINE; empty: the default machine).
LabAnswer runLab(const LabOptions& options, const std::string& topology);

// A duration such as "90s", "10m", "2h30m", "1d" or "500ms" (a bare number counts seconds),
// in milliseconds; false when the text is no duration or longer than a century.
bool parseDuration(const std::string& text, long long& milliseconds);
// The same, answering why the text is no duration the lab takes ("" when it is one).
std::string durationRefusal(const std::string& text, long long& milliseconds);

}  // namespace kelpra::tool::lab
