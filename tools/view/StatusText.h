// The readable views of the configuration: `status` (every controller as aligned tables)
// and `show` (one object with every attribute decoded).
#pragma once

#include <optional>
#include <string>

#include "lib/Addr.h"
#include "tools/view/ConfigView.h"

namespace kelpra::tool {

std::string statusText(const ConfigView& view);

// `status --brief`: a line per controller (its state), then a line per volume of it (state,
// members, resync), aligned, without headings:
//   controller 1  ok
//   volume 1/0/0  degraded  1:0:0,1:0:1,1:0:2  resync 25%
std::string briefText(const ConfigView& view);

// The object at `address`, or nothing with a message in `error` that says what exists
// ("there is no controller 5; the controllers are 0 and 1").
std::optional<std::string> showText(const ConfigView& view, const Addr& address, std::string& error);

// Why nothing answers at `address`, naming what does exist; empty when something answers.
std::string missingObject(const ConfigView& view, const Addr& address);

// Why the device at `address` is not a hard drive ("0:0:5 is a tape drive, not a hard drive;
// the hard drives of controller 0 are ..."); empty when it is one or when nothing is there.
std::string notAHardDrive(const ConfigView& view, const Addr& address);

// "0, 1 and 2"
std::string listWords(const std::vector<std::string>& words);

}  // namespace kelpra::tool
