/*
 * Stores a follow's position as one small JSON object and checks it strictly when it is loaded. A
 * missing file is an ordinary first start, but a file that is there and unusable throws, so a
 * damaged position is not mistaken for none.
 */
#include "tools/cli/EventCursor.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tools/monitor/MetricsFile.h"

namespace kelpra::tool {
namespace {

std::runtime_error badCursor(const std::string& path, const std::string& why) {
    return std::runtime_error("the cursor file " + path + " " + why);
}

}  // namespace

std::optional<EventCursor> loadEventCursor(const std::string& path) {
    std::error_code failed;
    // Not followed through a link: the file is replaced by a rename, never written through.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failed);
    // Tested before `failed`, because a missing file can set the error code as well.
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (failed)
        throw badCursor(path, "cannot be read: " + failed.message());
    if (status.type() != std::filesystem::file_type::regular)
        throw badCursor(path, "is not a regular file");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        throw badCursor(path, "cannot be read");
    // Without exceptions, bad JSON gives a discarded value that is no object, so the checks below
    // refuse it.
    const nlohmann::json cursor = nlohmann::json::parse(text.str(), nullptr, false);
    const auto number = [&](const char* name) {
        return cursor.is_object() && cursor.contains(name) && cursor[name].is_number_unsigned();
    };
    // The limits come before the narrowing reads: 4294967296 is refused, not wrapped to 0. A null
    // sequence is valid, an absent one is not.
    const bool sequenceKept = number("sequence") && cursor["sequence"].get<uint64_t>() <= UINT32_MAX;
    if (!number("controller") || cursor["controller"].get<uint64_t>() > INT32_MAX ||
        !(sequenceKept || (cursor.contains("sequence") && cursor["sequence"].is_null())))
        throw badCursor(path, "does not hold a cursor ({\"controller\": N, \"sequence\": N or null})");
    EventCursor out;
    out.controller = cursor["controller"].get<int32_t>();
    if (sequenceKept)
        out.sequence = cursor["sequence"].get<uint32_t>();
    return out;
}

bool saveEventCursor(const std::string& path, const EventCursor& cursor, std::string& error) {
    // An empty sequence is written as null, which loading accepts.
    const nlohmann::json text{{"controller", cursor.controller},
                              {"sequence", cursor.sequence ? nlohmann::json(*cursor.sequence) : nlohmann::json()}};
    return replaceFileAtomically(path, text.dump() + "\n", error);
}

}  // namespace kelpra::tool
