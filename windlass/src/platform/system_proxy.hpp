#pragma once
// The proxy the user set for this account in the system's settings. On Windows that is the
// manual proxy of the Internet Settings (what WinHTTP reads for the current user); other
// systems keep it in the environment, which libcurl reads itself, so there it is always
// absent.

#include <optional>
#include <string>
#include <string_view>

namespace windlass::platform {

struct ProxySettings {
    // "host:port" for every scheme, or per scheme: "http=host:port;https=host:port".
    std::string servers;
    // Hosts reached directly, ';'-separated: "*.example.org;10.*;<local>".
    std::string bypass;
};

// The user's manual proxy; none for a direct connection, where none is set, or where only
// automatic configuration (a script or discovery) is, which this does not follow.
std::optional<ProxySettings> user_proxy_settings();

// The proxy for `url` as libcurl takes it ("http://host:port", "socks4://host:port"); none
// where the URL goes direct: its host is on the bypass list, no proxy serves its scheme, or
// it is the loopback address (as on Windows, unless the list holds "<-loopback>").
std::optional<std::string> proxy_for_url(const ProxySettings& settings, std::string_view url);

// What a client sets as its proxy for `url`: the user's settings, unless the environment
// names a proxy for the URL's scheme (libcurl's rule: http_proxy, https_proxy or
// HTTPS_PROXY, then all_proxy or ALL_PROXY), which libcurl applies itself and which wins.
std::optional<std::string> settings_proxy_for_url(const std::optional<ProxySettings>& settings,
                                                  std::string_view url);

}  // namespace windlass::platform
