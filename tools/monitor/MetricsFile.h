// Replacing a file so that a reader sees the old content or the new, never a part: what a
// collector that reads the file at any moment (node_exporter's textfile collector) needs.
#pragma once

#include <string>

namespace kelpra::tool {

// Writes `text` to a temporary file of a unique name in the directory of `path`, flushes it
// to the disk, and renames it over `path`. The temporary name does not end in the target's
// extension, so a collector that reads "*.prom" never sees it. On failure the target is
// untouched, the temporary file is removed, and `error` says what failed; answers false.
// The temporary name says whose it is (".NAME.tmp.PID.HOST.XXXXXX", on Windows
// ".NAME.tmp.PID.COMPUTER.TICKS.N"), and the temporary files that killed writers of this host
// left are removed first.
bool replaceFileAtomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace kelpra::tool
