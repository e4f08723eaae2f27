// The user's proxy of the Windows Internet Settings, as the launcher's HTTPS client applies
// it. Runs on Windows (under Wine in CI); elsewhere the proxy comes from the environment
// only, which libcurl reads itself.

#ifdef _WIN32

// libcurl's headers bring winsock2.h, which must come before windows.h.
#include "main/https_client.hpp"

#include <gtest/gtest.h>

#include "../../windlass/tests/support/test_env.hpp"
#include "../../windlass/tests/support/test_server.hpp"
#include "../../windlass/tests/support/windows_proxy_settings.hpp"

namespace quorvale::testing {
namespace {

namespace support = windlass::test_support;

// The core's test server serves a request in absolute form ("GET http://host/path") like
// any other, so it stands in for a proxy; a host behind a proxy need not resolve.
class SystemProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "all_proxy", "no_proxy"})
            support::unset_env(name);
        config_.launcher_name = "QuorvaleLauncher";
        config_.launcher_version = "0.3.1";
        config_.timeout = std::chrono::seconds(20);
    }
    void TearDown() override { support::unset_env("http_proxy"); }

    // A request with a client made now: the client reads the settings when it is made.
    std::expected<Response, std::string> fetch(const std::string& url) {
        auto client = HttpsClient::make(config_);
        if (!client) return std::unexpected(client.error().message());
        Request request;
        request.url = url;
        request.allow_http = true;
        return client->send(request);
    }

    std::string proxy() const { return "127.0.0.1:" + std::to_string(proxy_.port()); }

    support::TestServer proxy_;
    Config config_;
};

TEST_F(SystemProxyTest, RequestsGoThroughTheUsersProxy) {
    proxy_.route({.path = "/skin.png", .body = "through the proxy"});
    support::ScopedUserProxy settings(proxy(), "*.lan");
    ASSERT_TRUE(settings.ok());
    auto response = fetch("http://skins.quorvale.invalid/skin.png");
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "through the proxy");
    EXPECT_EQ(proxy_.header("/skin.png", "Host"), "skins.quorvale.invalid");
}

TEST_F(SystemProxyTest, BypassedHostsAndTheEnvironmentsProxyGoAround) {
    proxy_.route({.path = "/skin.png", .body = "through the proxy"});
    support::ScopedUserProxy settings(proxy(), "*.lan");
    ASSERT_TRUE(settings.ok());
    // Direct, so the name does not resolve.
    EXPECT_FALSE(fetch("http://skins.lan/skin.png"));
    // The environment names a proxy that is not there, and wins.
    support::set_env("http_proxy", "http://127.0.0.1:1");
    EXPECT_FALSE(fetch("http://skins.quorvale.invalid/skin.png"));
    EXPECT_EQ(proxy_.count("/skin.png"), 0);
}

}  // namespace
}  // namespace quorvale::testing

#endif
