#include "main/printable.hpp"

#include <algorithm>

namespace quorvale {

namespace {

// The length of the control character at the start of `text`, 0 when there is none.
std::size_t control_at(std::string_view text) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x20 || byte == 0x7f) return 1;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xc2 && text.size() > 1) {
        const auto next = static_cast<unsigned char>(text[1]);
        if (next >= 0x80 && next <= 0x9f) return 2;
    }
    return 0;
}

}  // namespace

bool holds_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (control_at(text.substr(at)) != 0) return true;
    }
    return false;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t control = text[at] == '\n' ? 0 : control_at(text.substr(at));
        if (control == 0) {
            out += text[at++];
        } else {
            out += '?';
            at += control;
        }
    }
    return out;
}

std::string printable_line(std::string_view text) {
    std::string out = printable(text);
    std::replace(out.begin(), out.end(), '\n', '?');
    return out;
}

}  // namespace quorvale
