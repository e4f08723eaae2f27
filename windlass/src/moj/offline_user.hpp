#pragma once
// Offline players: the cut of their name and their name-based UUID.
// Needs nothing but the standard library and a digest, so it builds everywhere.

#include <cstddef>
#include <string_view>

#include "uuid/uuid.hpp"

namespace windlass::moj {

using uuid::Uuid;

// `name` cut to at most `max_bytes` without splitting a UTF-8 character.
std::string_view cut_utf8(std::string_view name, std::size_t max_bytes);

// The UUID of an offline player: MD5 of "OfflinePlayer:" + name, as version 3.
Uuid offline_player_uuid(std::string_view name);

}  // namespace windlass::moj
