/*
 * Decodes Base64 text in groups of four symbols, using a lookup table built at compile time. The
 * length is checked first, then the padding is counted, and the loop turns each group into three
 * bytes, or one or two at the padded end. The first fault ends decoding with a message that gives
 * its offset or the length; partial output is not returned.
 */
#include "main/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace quorvale {

namespace {

// Bytes outside the alphabet hold -1. That includes '=', so padding anywhere but the end is
// refused as an invalid symbol.
constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& value : table)
        value = -1;
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i)
        table[static_cast<unsigned char>(digits[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kTable = make_table();

std::string bad_symbol(std::string_view text, std::size_t at) {
    return fmt::format("invalid symbol {}, offset {}",
                       static_cast<unsigned>(static_cast<unsigned char>(text[at])), at);
}

}  // namespace

std::expected<std::string, std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected(
            fmt::format("invalid length {}, not a multiple of four", text.size()));
    }
    std::size_t padding = 0;
    // The length is a nonzero multiple of four here, so the second to last character exists. More
    // than two '=' leave the extra ones inside the data, where the table refuses them.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t data_end = text.size() - padding;
    for (std::size_t at = 0; at < text.size(); at += 4) {
        std::uint32_t group = 0;
        std::size_t symbols = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            if (i >= data_end) break;
            const std::int8_t value = kTable[static_cast<unsigned char>(text[i])];
            if (value < 0) return std::unexpected(bad_symbol(text, i));
            group = group << 6 | static_cast<std::uint32_t>(value);
            ++symbols;
        }
        if (symbols == 4) {
            out += static_cast<char>(group >> 16);
            out += static_cast<char>(group >> 8 & 0xff);
            out += static_cast<char>(group & 0xff);
            continue;
        }
        // The last group: two or three symbols carry one or two bytes; their spare bits
        // must be zero.
        const std::uint32_t spare_bits = symbols == 2 ? 4 : 2;
        // "QQ==" gives 16 and 16, so group is 1040; its low four bits are zero and 1040 >> 4 is
        // 65, "A". "QR==" gives 1041, whose lowest bit is set, and is refused, so two texts cannot
        // decode to the same byte.
        if (group & ((1u << spare_bits) - 1)) {
            return std::unexpected(fmt::format("invalid last symbol, offset {}", data_end - 1));
        }
        group >>= spare_bits;
        if (symbols == 2) {
            out += static_cast<char>(group);
        } else {
            out += static_cast<char>(group >> 8);
            out += static_cast<char>(group & 0xff);
        }
    }
    return out;
}

}  // namespace quorvale
