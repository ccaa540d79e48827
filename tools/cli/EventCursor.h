// Where a follow of one controller's event log left off, kept in a file so that a restarted
// follow (events --follow --cursor FILE) neither repeats nor skips an event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelpra::tool {

struct EventCursor {
    int32_t controller = 0;
    // The sequence number of the last event handed on; none when the queue held no event as
    // the follow began, so that every event it holds later is new.
    std::optional<uint32_t> sequence;
};

// The cursor the file at `path` keeps; nothing when there is no such file. Throws
// std::runtime_error naming the file when it is not a regular file or does not hold a cursor.
std::optional<EventCursor> loadEventCursor(const std::string& path);

// Replaces the file whole (a temporary beside it, renamed over it); false with the reason in
// `error` when that fails, the file then left as it was.
bool saveEventCursor(const std::string& path, const EventCursor& cursor, std::string& error);

}  // namespace kelpra::tool
