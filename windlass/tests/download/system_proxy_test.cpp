// The user's proxy of the Windows Internet Settings, as the download client applies it.
// Runs on Windows (under Wine in CI); elsewhere the proxy comes from the environment only.

#ifdef _WIN32

// libcurl's headers bring winsock2.h, which must come before windows.h.
#include "platform/system_proxy.hpp"
#include "download/client.hpp"
#include "download/transfer.hpp"
#include "fixture.hpp"

#include "../support/windows_proxy_settings.hpp"

namespace windlass::download::test {
namespace {

// The test server serves a request in absolute form ("GET http://host/path") like any
// other, so `server` stands in for a proxy here; `other` is a second server, as a target
// or a proxy of the environment. A host behind a proxy need not resolve.
class SystemProxyTest : public DownloadTest {
  protected:
    void SetUp() override {
        DownloadTest::SetUp();
        test_support::unset_env("no_proxy");  // the loopback test servers are the point here
    }
    void TearDown() override {
        download::testing::reset_http_client();  // forget the settings read during the test
        test_support::unset_env("http_proxy");
        DownloadTest::TearDown();
    }
    std::string proxy() const { return "127.0.0.1:" + std::to_string(server.port()); }
    TestServer other;
};

TEST_F(SystemProxyTest, ReadsTheUserSettings) {
    test_support::ScopedUserProxy settings("http=" + proxy(), "<local>;*.lan");
    ASSERT_TRUE(settings.ok());
    auto read = platform::user_proxy_settings();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->servers, "http=" + proxy());
    EXPECT_EQ(read->bypass, "<local>;*.lan");
}

TEST_F(SystemProxyTest, RequestsGoThroughTheProxy) {
    server.route({.path = "/via", .body = "proxied"});
    test_support::ScopedUserProxy settings(proxy(), "*.lan");
    ASSERT_TRUE(settings.ok());
    download::testing::reset_http_client();
    Entry entry("http://files.quorvale.invalid/via", dir / "via");
    EXPECT_EQ(success(fetch(entry)).inner.size, 7u);
    EXPECT_EQ(read_file(entry.core.file), "proxied");
    EXPECT_EQ(server.header("/via", "Host"), "files.quorvale.invalid");
}

TEST_F(SystemProxyTest, BypassedHostsGoDirect) {
    other.route({.path = "/direct", .body = "direct"});
    test_support::ScopedUserProxy settings(proxy(), "<-loopback>;127.0.0.1");
    ASSERT_TRUE(settings.ok());
    download::testing::reset_http_client();
    Entry entry(other.url("/direct"), dir / "direct");
    EXPECT_EQ(success(fetch(entry)).inner.size, 6u);
    EXPECT_EQ(server.count("/direct"), 0);
    EXPECT_EQ(other.count("/direct"), 1);
}

TEST_F(SystemProxyTest, TheEnvironmentWins) {
    other.route({.path = "/env", .body = "environment"});
    test_support::ScopedUserProxy settings(proxy(), "");
    ASSERT_TRUE(settings.ok());
    test_support::set_env("http_proxy", other.url(""));
    download::testing::reset_http_client();
    Entry entry("http://files.quorvale.invalid/env", dir / "env");
    EXPECT_EQ(success(fetch(entry)).inner.size, 11u);
    EXPECT_EQ(server.count("/env"), 0);
    EXPECT_EQ(other.header("/env", "Host"), "files.quorvale.invalid");
}

}  // namespace
}  // namespace windlass::download::test

#endif
