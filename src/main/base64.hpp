#pragma once
// Base64 with the standard alphabet and "=" padding, decoded strictly: the length a
// multiple of four, exactly the padding the length needs, the unused low bits of the last
// symbol zero, and no other character (no whitespace, no line breaks).

#include <expected>
#include <string>
#include <string_view>

namespace quorvale {

std::expected<std::string, std::string> decode_base64_strict(std::string_view text);

}  // namespace quorvale
