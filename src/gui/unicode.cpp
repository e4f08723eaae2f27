#include "gui/unicode.hpp"

namespace quorvale::gui {

namespace {

// Decodes one code point at `text[at]`; gives its length, 0 for an invalid sequence.
std::size_t decode(std::string_view text, std::size_t at, char32_t& out) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    std::size_t length;
    char32_t value;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    out = value;
    return length;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c;
        std::size_t length = decode(text, begin, c);
        if (length == 0 || !is_white_space(c)) {
            break;
        }
        begin += length;
    }
    // The end of the text: the last code point ending after every non-space one.
    std::size_t end = begin;
    std::size_t at = begin;
    while (at < text.size()) {
        char32_t c;
        std::size_t length = decode(text, at, c);
        if (length == 0) {
            length = 1;
            end = at + 1;
        } else if (!is_white_space(c)) {
            end = at + length;
        }
        at += length;
    }
    return text.substr(begin, end - begin);
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> points;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c;
        std::size_t length = decode(text, at, c);
        if (length == 0) {
            points.push_back(0xFFFD);
            at += 1;
        } else {
            points.push_back(c);
            at += length;
        }
    }
    return points;
}

}  // namespace quorvale::gui
