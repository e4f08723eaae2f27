#include "main/launch_args.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quorvale {

namespace {

// The game's options that take no value: at an option's place the next element is then
// an option again.
constexpr std::string_view kFlagsWithoutValue[] = {
    "--demo",          "--fullscreen", "--disableMultiplayer", "--disableChat",
    "--checkGlErrors", "--jfrProfile", "--renderDebugLabels",
};

// Whether the option at an option's place is followed by its value.
bool takes_value(std::string_view option) {
    if (!option.starts_with('-') || option.find('=') != std::string_view::npos) return false;
    return std::find(std::begin(kFlagsWithoutValue), std::end(kFlagsWithoutValue), option) ==
           std::end(kFlagsWithoutValue);
}

}  // namespace

std::expected<void, Error> replace_game_arg(std::vector<std::string>& game_args,
                                            std::string_view flag, std::string_view value) {
    // Only an option's place can hold the flag: the element after an option is its value,
    // whatever it says (a player may be named "--accessToken").
    std::size_t at = 0;
    while (at < game_args.size() && game_args[at] != flag) {
        at += takes_value(game_args[at]) ? 2 : 1;
    }
    if (at >= game_args.size()) {
        return std::unexpected(Error(fmt::format("Minecraft launch argument {} is missing", flag)));
    }
    if (at + 1 == game_args.size()) {
        return std::unexpected(
            Error(fmt::format("Minecraft launch argument {} has no value", flag)));
    }
    game_args[at + 1].assign(value);
    return {};
}

void drop_memory_args(std::vector<std::string>& jvm_args) {
    std::erase_if(jvm_args, [](const std::string& arg) {
        return arg.starts_with("-Xms") || arg.starts_with("-Xmx");
    });
}

std::expected<void, Error> write_session_args(std::vector<std::string>& game_args,
                                              const Session& session) {
    const std::pair<std::string_view, std::string_view> values[] = {
        {"--username", session.selectedProfile.name},
        {"--uuid", session.selectedProfile.id},
        {"--accessToken", session.accessToken},
        {"--userType", "msa"},
    };
    for (const auto& [flag, value] : values) {
        if (auto replaced = replace_game_arg(game_args, flag, value); !replaced) return replaced;
    }
    return {};
}

namespace {

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

constexpr char32_t kReplacement = 0xfffd;

// UTF-16 (Windows paths): a lone surrogate becomes U+FFFD.
[[maybe_unused]] std::string lossy_utf8(std::wstring_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size()) {
            char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xdc00 && low < 0xe000) {
                append_utf8(out, 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        append_utf8(out, c >= 0xd800 && c < 0xe000 ? kReplacement : c);
    }
    return out;
}

// Bytes (other systems): each maximal ill-formed sequence becomes U+FFFD.
[[maybe_unused]] std::string lossy_utf8(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        unsigned char lead = byte(i);
        std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead < 0xe0 ? 2
                             : lead >= 0xe0 && lead < 0xf0 ? 3
                             : lead >= 0xf0 && lead < 0xf5 ? 4
                                                           : 0;
        if (length == 0) {
            append_utf8(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t good = 1;
        for (; good < length && i + good < text.size(); ++good) {
            unsigned char next = byte(i + good);
            unsigned char low = 0x80, high = 0xbf;
            if (good == 1) {
                if (lead == 0xe0) low = 0xa0;
                if (lead == 0xed) high = 0x9f;
                if (lead == 0xf0) low = 0x90;
                if (lead == 0xf4) high = 0x8f;
            }
            if (next < low || next > high) break;
        }
        if (good == length) {
            out.append(text.substr(i, length));
        } else {
            append_utf8(out, kReplacement);
        }
        i += good;
    }
    return out;
}

}  // namespace

std::string agent_path_text(const std::filesystem::path& path) {
    std::string text = lossy_utf8(path.native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::vector<std::string> launcher_jvm_args(std::string_view agent_path,
                                           std::string_view server_url) {
    return {
        "-Xms1G",
        "-Xmx4G",
        fmt::format("-javaagent:{}", agent_path),
        "-Dminecraft.api.env=custom",
        fmt::format("-Dminecraft.api.auth.host={}/auth", server_url),
        fmt::format("-Dminecraft.api.account.host={}/account", server_url),
        fmt::format("-Dminecraft.api.profiles.host={}/account", server_url),
        fmt::format("-Dminecraft.api.session.host={}/session", server_url),
        fmt::format("-Dminecraft.api.services.host={}/services", server_url),
        fmt::format("-Dminecraft.api.discovery.host={}/discovery/minecraft/client", server_url),
    };
}

}  // namespace quorvale
