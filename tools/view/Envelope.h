// The one JSON document a run prints with --json, whatever the subcommand and however it
// ended (docs/schema/envelope.json):
//
//   {"command": "status", "ok": true, "error": null, "ret": {...}, "data": {...}}
//
// `command` is the subcommand (null when the command line names none); `ok` is false exactly
// when `error` is set, `error` holds the failure line and the exit status; `ret` is the
// library's result record when one operation decided the outcome, else null; `data` is what
// the subcommand shows, null when it shows nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/Ret.h"

namespace kelpra::tool {

struct RunAnswer {
    std::string command;  // empty: no subcommand could be told
    int exit = 0;
    std::string error;  // the failure line without "kelpra: command: "; empty when none
    std::optional<Ret> ret;
    nlohmann::ordered_json data;  // null when there is nothing to show
};

nlohmann::ordered_json envelopeJson(const RunAnswer& answer);

// The document as text with its line end: indented, or on one line for a stream of them.
std::string envelopeText(const RunAnswer& answer, bool oneLine);

}  // namespace kelpra::tool
