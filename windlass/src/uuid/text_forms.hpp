#pragma once
// Every text form of a UUID that other programs write: the 32 digits alone, hyphenated,
// hyphenated in braces, and the URN ("urn:uuid:" and the hyphenated form), digits of
// either case.

#include <expected>
#include <string>
#include <string_view>

#include "uuid/uuid.hpp"

namespace windlass::uuid {

// The reason is a short English text ("invalid length ...", "invalid character ...").
std::expected<Uuid, std::string> parse_any_form(std::string_view text);

}  // namespace windlass::uuid
