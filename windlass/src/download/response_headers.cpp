#include "download/response_headers.hpp"

namespace windlass::download {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The code of a status line "HTTP/<version> <three digits>[ <reason>]"; none for any other
// line (libcurl hands a later header line that starts with "HTTP/" on like any other).
std::optional<long> status_line_code(std::string_view line) {
    if (!line.starts_with("HTTP/")) return std::nullopt;
    auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view code = line.substr(space + 1);
    if (code.size() < 3 || !is_digit(code[0]) || !is_digit(code[1]) || !is_digit(code[2]) ||
        (code.size() > 3 && code[3] != ' ' && code[3] != '\r' && code[3] != '\n')) {
        return std::nullopt;
    }
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

}  // namespace

void ResponseHeaders::on_line(std::string_view line) {
    if (auto status = status_line_code(line)) {
        // A new answer (a redirect's target, or after an interim one): forget the last.
        status_ = *status;
        location_ = false;
        in_block_ = true;
        etag_.reset();
        last_modified_.reset();
    } else if (line == "\r\n" || line == "\n") {
        if (in_block_) {
            final_status_ = status_;
            final_location_ = location_;
        }
        in_block_ = false;
    } else if (!in_block_) {
        // A trailer section: not part of the answer's headers.
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        // Only CR LF is cut from the end; the value's own blanks are trimmed too.
        std::string_view value = trim(line.substr(colon + 1));
        // The first of repeated headers counts.
        if (iequals(name, "etag")) {
            if (!etag_) etag_ = std::string(value);
        } else if (iequals(name, "last-modified")) {
            if (!last_modified_) last_modified_ = std::string(value);
        } else if (iequals(name, "location")) {
            location_ = true;
        }
    }
}

bool is_plain_header_value(std::string_view value) {
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (!(u == '\t' || (u >= 0x20 && u < 0x7f))) return false;
    }
    return true;
}

bool has_forbidden_header_char(std::string_view value) {
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass here although is_plain_header_value refuses them: 0xE9 in a
        // stored validator is sent, but the same byte in a new answer is not kept.
        if ((u < 0x20 && u != '\t') || u == 0x7f) return true;
    }
    return false;
}

}  // namespace windlass::download
