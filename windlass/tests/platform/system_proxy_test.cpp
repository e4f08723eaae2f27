#include "platform/system_proxy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../support/test_env.hpp"

namespace windlass::platform {
namespace {

struct ProxyCase {
    const char* servers;
    const char* bypass;
    const char* url;
    std::optional<std::string> proxy;  // none: direct
};

TEST(SystemProxyTest, ChoosesTheProxyOfTheUrl) {
    const ProxyCase cases[] = {
        // One server for every scheme.
        {"proxy.lan:3128", "", "http://files.example.org/a", "http://proxy.lan:3128"},
        {"proxy.lan:3128", "", "https://files.example.org/a", "http://proxy.lan:3128"},
        {"http://proxy.lan:3128", "", "https://x.org/", "http://proxy.lan:3128"},
        // Per scheme; a scheme without one goes direct, unless a SOCKS server is set.
        {"http=h:1;https=s:2", "", "http://x.org/", "http://h:1"},
        {"http=h:1;https=s:2", "", "HTTPS://X.org/", "http://s:2"},
        {"http=h:1", "", "https://x.org/", std::nullopt},
        {"http=h:1 socks=k:3", "", "https://x.org/", "socks4://k:3"},
        // The bypass list: wildcards, names without a dot, schemes, ports, any case.
        {"p:1", "*.example.org", "http://files.example.org/a", std::nullopt},
        {"p:1", "*.example.org", "http://example.org/a", "http://p:1"},
        {"p:1", "10.*;<local>", "http://10.1.2.3/a", std::nullopt},
        {"p:1", "10.*;<local>", "http://intranet/a", std::nullopt},
        {"p:1", "10.*;<local>", "http://intranet.lan/a", "http://p:1"},
        {"p:1", "https://*.org", "http://x.org/", "http://p:1"},
        {"p:1", "https://*.org", "https://x.org/", std::nullopt},
        {"p:1", "x.org:8080", "http://x.org:8080/", std::nullopt},
        {"p:1", "x.org:8080", "http://x.org/", "http://p:1"},
        {"p:1", "X.ORG", "http://user@x.org/", std::nullopt},
        {"p:1", "  a.org ,  b.org ", "http://b.org/", std::nullopt},
        // '*' is any text, one that holds '*' itself included (found by fuzzing).
        {"p:1", "*", "http://x.org/", std::nullopt},
        {"p:1", "*", "http://*x/", std::nullopt},
        {"p:1", "*", "http://*/", std::nullopt},
        {"p:1", "*.org", "http://*.org/", std::nullopt},
        {"p:1", "a*", "http://a*b/", std::nullopt},
        {"p:1", "*b", "http://*/", "http://p:1"},
        {"p:1", "?x", "http://*x/", std::nullopt},
        // Loopback goes direct unless the list says otherwise.
        {"p:1", "", "http://127.0.0.1:8080/", std::nullopt},
        {"p:1", "", "http://localhost/", std::nullopt},
        {"p:1", "", "http://[::1]:80/", std::nullopt},
        {"p:1", "<-loopback>", "http://127.0.0.1:8080/", "http://p:1"},
        // Nothing usable.
        {"", "", "http://x.org/", std::nullopt},
        {"p:1", "", "not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxy_for_url({c.servers, c.bypass}, c.url), c.proxy)
            << c.servers << " | " << c.bypass << " | " << c.url;
    }
}

// A proxy the environment names for the URL's scheme wins: libcurl applies it itself.
TEST(SystemProxyTest, TheEnvironmentWinsOverTheSettings) {
    struct EnvironmentCase {
        const char* name;  // set to a proxy; nullptr: nothing set
        const char* url;
        std::optional<std::string> proxy;
    };
    const EnvironmentCase cases[] = {
        {nullptr, "http://x.org/", "http://p:1"},
        {"http_proxy", "http://x.org/", std::nullopt},
        {"http_proxy", "https://x.org/", "http://p:1"},
        {"https_proxy", "https://x.org/", std::nullopt},
        {"HTTPS_PROXY", "HTTPS://x.org/", std::nullopt},
        {"https_proxy", "http://x.org/", "http://p:1"},
        {"all_proxy", "http://x.org/", std::nullopt},
        {"ALL_PROXY", "https://x.org/", std::nullopt},
    };
    const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    for (const auto& c : cases) {
        for (const char* name : names)
            test_support::unset_env(name);
        if (c.name != nullptr) test_support::set_env(c.name, "http://environment:9");
        EXPECT_EQ(settings_proxy_for_url(ProxySettings{"p:1", ""}, c.url), c.proxy)
            << (c.name != nullptr ? c.name : "nothing") << " | " << c.url;
        EXPECT_EQ(settings_proxy_for_url(std::nullopt, c.url), std::nullopt);
    }
    for (const char* name : names)
        test_support::unset_env(name);
}

}  // namespace
}  // namespace windlass::platform
