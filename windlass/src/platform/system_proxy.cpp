#include "platform/system_proxy.hpp"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace windlass::platform {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits at ';', ',' and white space, leaving out empty pieces.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece is closed like the others: "a; b" gives
    // "a" and "b", the empty piece between ';' and the space being dropped.
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ';' || text[at] == ',' ||
            std::isspace(static_cast<unsigned char>(text[at]))) {
            if (at > start) parts.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    return parts;
}

struct UrlParts {
    std::string scheme;
    std::string host;  // lower case, IPv6 without brackets
    std::string port;  // empty: the scheme's default
};

std::optional<UrlParts> split_url(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(url.substr(0, colon));
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // User information ends at the last '@': "user:p@ss@host:81" leaves "host:81", and the colon
    // before the password is not taken for the port's.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority = authority.substr(at + 1);
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // From "[::1]:8080" the host is "::1" and the port "8080"; the colons inside the brackets
        // never reach the port search.
        parts.host = lower(authority.substr(1, close - 1));
        if (close + 1 < authority.size() && authority[close + 1] == ':') {
            port = authority.substr(close + 2);
        }
    } else {
        auto separator = authority.find(':');
        parts.host = lower(authority.substr(0, separator));
        if (separator != std::string_view::npos) port = authority.substr(separator + 1);
    }
    if (parts.host.empty()) return std::nullopt;
    parts.port = std::string(port);
    return parts;
}

std::string effective_port(const UrlParts& url) {
    if (!url.port.empty()) return url.port;
    if (url.scheme == "https") return "443";
    if (url.scheme == "http") return "80";
    // With no port known, a bypass entry that names one other than "*" does not match.
    return {};
}

// '*' stands for any run of characters, '?' for one; both match themselves too. A '*' is
// always the wildcard, also where the text holds one.
bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool is_loopback(std::string_view host) {
    return host == "localhost" || host.starts_with("127.") || host == "::1";
}

// One entry of the bypass list: "[scheme://]host-pattern[:port]", or "<local>" for names
// without a dot.
bool bypass_entry_matches(std::string_view entry, const UrlParts& url) {
    std::string pattern = lower(entry);
    if (pattern == "<local>") {
        // An IPv6 address has no dot either; the colon test keeps it from counting as a local
        // name.
        return url.host.find('.') == std::string::npos && url.host.find(':') == std::string::npos;
    }
    if (auto scheme_end = pattern.find("://"); scheme_end != std::string::npos) {
        if (pattern.substr(0, scheme_end) != url.scheme) return false;
        pattern.erase(0, scheme_end + 3);
    }
    std::string port;
    if (pattern.starts_with('[')) {
        auto close = pattern.find(']');
        if (close == std::string::npos) return false;
        if (close + 1 < pattern.size() && pattern[close + 1] == ':')
            port = pattern.substr(close + 2);
        pattern = pattern.substr(1, close - 1);
    } else if (auto colon = pattern.find(':');
               colon != std::string::npos && pattern.find(':', colon + 1) == std::string::npos) {
        // Only a lone colon separates a port, so "host:81" is split while a bare "::1" stays
        // whole.
        port = pattern.substr(colon + 1);
        pattern.erase(colon);
    }
    // "host:443" also matches an https URL that names no port, since the scheme's default is
    // compared.
    if (!port.empty() && port != "*" && port != effective_port(url)) return false;
    return glob_match(pattern, url.host);
}

std::string as_proxy_url(std::string_view server, std::string_view scheme) {
    if (server.find("://") != std::string_view::npos) return std::string(server);
    return std::string(scheme) + "://" + std::string(server);
}

}  // namespace

std::optional<std::string> proxy_for_url(const ProxySettings& settings, std::string_view url) {
    auto parts = split_url(url);
    if (!parts) return std::nullopt;

    // Settled only after the whole list is read, so "<-loopback>" counts wherever it stands among
    // the entries.
    bool loopback_direct = true;
    for (std::string_view entry : split_list(settings.bypass)) {
        if (lower(entry) == "<-loopback>") {
            loopback_direct = false;
        } else if (bypass_entry_matches(entry, *parts)) {
            return std::nullopt;
        }
    }
    if (loopback_direct && is_loopback(parts->host)) return std::nullopt;

    std::string_view servers = settings.servers;
    if (servers.find('=') == std::string_view::npos) {
        auto list = split_list(servers);
        if (list.empty()) return std::nullopt;
        return as_proxy_url(list.front(), "http");
    }
    // Per scheme; a SOCKS server serves the schemes that have none of their own.
    std::optional<std::string> socks;
    for (std::string_view entry : split_list(servers)) {
        auto equals = entry.find('=');
        if (equals == std::string_view::npos || equals + 1 == entry.size()) continue;
        std::string scheme = lower(entry.substr(0, equals));
        std::string_view server = entry.substr(equals + 1);
        if (scheme == parts->scheme) return as_proxy_url(server, "http");
        if (scheme == "socks") socks = as_proxy_url(server, "socks4");
    }
    return socks;
}

namespace {

bool environment_names_proxy(std::string_view url) {
    auto has = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    auto scheme_end = url.find("://");
    std::string scheme =
        lower(url.substr(0, scheme_end == std::string_view::npos ? 0 : scheme_end));
    if (scheme == "http" && has("http_proxy")) return true;
    if (scheme == "https" && (has("https_proxy") || has("HTTPS_PROXY"))) return true;
    return has("all_proxy") || has("ALL_PROXY");
}

}  // namespace

std::optional<std::string> settings_proxy_for_url(const std::optional<ProxySettings>& settings,
                                                  std::string_view url) {
    if (!settings || environment_names_proxy(url)) return std::nullopt;
    return proxy_for_url(*settings, url);
}

}  // namespace windlass::platform
