/*
 * Accepts a UUID in four shapes by peeling off an optional wrapper, chosen by the text's length,
 * and passing what remains to Uuid::parse, which does the digit and hyphen checks.
 */
#include "uuid/text_forms.hpp"

#include <cctype>
#include <string>

namespace windlass::uuid {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char above 0x7F can be,
        // hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::expected<Uuid, std::string> parse_any_form(std::string_view text) {
    std::string_view inner = text;
    bool wrapped = false;
    // 36 characters plus two braces make 38, and plus the nine of "urn:uuid:" make 45.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        inner = text.substr(1, 36);
        wrapped = true;
    } else if (text.size() == 45 && equals_ignoring_case(text.substr(0, 9), "urn:uuid:")) {
        inner = text.substr(9);
        wrapped = true;
    } else if (text.size() != 32 && text.size() != 36) {
        return std::unexpected("invalid length: expected 32, 36, 38 or 45 characters, found " +
                               std::to_string(text.size()));
    }
    if (wrapped && inner.size() != 36) return std::unexpected(std::string("invalid group"));
    if (auto uuid = Uuid::parse(inner)) return *uuid;
    return std::unexpected(std::string("invalid character or group"));
}

}  // namespace windlass::uuid
