#include "main/https_client.hpp"

#include <cstdlib>

#include "../../windlass/tests/support/test_env.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using windlass::test_support::set_env;
using windlass::test_support::unset_env;

using HttpsClientTest = ServicesTest;

TEST_F(HttpsClientTest, StatusErrorsNameTheCodeButNoQuery) {
    server().answer("/x", 418, "teapot");
    auto client = https_client(config_);
    ASSERT_TRUE(client);
    Request request;
    request.url = server().base_url() + "/x?token=secret#f";
    auto response = client->send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_TRUE(response->is_error_status());
    EXPECT_EQ(response->status_error(), "HTTP status 418 for " + server().base_url() + "/x");
    EXPECT_EQ(response->body, "teapot");
}

TEST_F(HttpsClientTest, BodiesPastTheLimitFail) {
    server().answer("/big", 200, std::string(5000, 'b'));
    auto client = https_client(config_);
    ASSERT_TRUE(client);
    Request request;
    request.url = server().base_url() + "/big";
    request.body_limit = 4999;
    auto response = client->send(request);
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->body_error);
    EXPECT_TRUE(response->body_too_large);
    request.body_limit = 5000;
    response = client->send(request);
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->body_error);
    EXPECT_EQ(response->body.size(), 5000u);
}

TEST_F(HttpsClientTest, PlainHttpOnlyWhenAskedFor) {
    server().answer("/plain", 200, "ok");
    auto client = https_client(config_);
    ASSERT_TRUE(client);
    Request request;
    request.url = server().http_base_url() + "/plain";
    EXPECT_FALSE(client->send(request));
    request.allow_http = true;
    auto response = client->send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "ok");
}

TEST_F(HttpsClientTest, ARedirectThatLeadsNowhereIsNoAnswer) {
    server().redirect("/loop", server().base_url() + "/loop");
    server().redirect("/dead", "https://127.0.0.1:1/x");
    auto client = https_client(config_);
    ASSERT_TRUE(client);
    for (const char* path : {"/loop", "/dead"}) {
        SCOPED_TRACE(path);
        Request request;
        request.url = server().base_url() + path;
        auto response = client->send(request);
        ASSERT_FALSE(response) << "status " << response->status;
        EXPECT_THAT(response.error(), HasSubstr("error sending request for "));
    }
}

TEST_F(HttpsClientTest, OnlyRequestsWithoutASecretFollowRedirects) {
    struct Case {
        const char* name;
        Redirects redirects;
        bool bearer;
        bool followed;
    };
    const Case cases[] = {
        {"follow", Redirects::Follow, false, true},
        {"https only", Redirects::HttpsOnly, false, true},
        {"none", Redirects::None, false, false},
        // A bearer credential goes to the address it was meant for or nowhere.
        {"follow, bearer", Redirects::Follow, true, false},
        {"https only, bearer", Redirects::HttpsOnly, true, false},
    };
    auto client = https_client(config_);
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        server().redirect("/moved", server().other_base_url() + "/there", 307);
        server().answer("/there", 200, "arrived");
        Request request;
        request.method = "POST";
        request.url = server().base_url() + "/moved";
        request.json_body = "{}";
        request.redirects = c.redirects;
        if (c.bearer) request.bearer = "token";
        auto response = client->send(request);
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, c.followed ? 200 : 307);
        EXPECT_EQ(response->is_redirect(), !c.followed);
        EXPECT_EQ(requests_to_other_host().size(), c.followed ? 1u : 0u);
        if (!c.followed) {
            EXPECT_EQ(
                response->unfollowed_redirect_error(),
                "HTTP status 307 for " + server().base_url() +
                    "/moved, a redirect, which a request carrying credentials does not follow");
        }
    }
}

// The system's proxy settings are libcurl's defaults: the environment's proxy variables
// and the hosts they exempt. The other tests exempt the local server in the configuration,
// so none of them depends on this machine's proxy settings.
TEST_F(HttpsClientTest, TheSystemsProxySettingsApply) {
    const char* names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        unset_env(name);
    }
    server().answer("/through", 200, "ok");
    auto fetch = [&](const Config& config) {
        auto client = https_client(config);
        EXPECT_TRUE(client);
        Request request;
        request.url = server().base_url() + "/through";
        return client ? client->send(request).has_value() : false;
    };
    Config config = config_;
    config.no_proxy.reset();
    EXPECT_TRUE(fetch(config));
    set_env("https_proxy", "http://127.0.0.1:1");
    EXPECT_FALSE(fetch(config));  // through a proxy that is not there
    set_env("no_proxy", test_support::CommunityServer::host());
    EXPECT_TRUE(fetch(config));
    unset_env("no_proxy");
    EXPECT_TRUE(fetch(config_));
    for (const auto& [name, value] : saved) {
        if (value)
            set_env(name, *value);
        else
            unset_env(name);
    }
    EXPECT_EQ(requests_to("/through").size(), 3u);
}

TEST_F(HttpsClientTest, AMissingCaFileCannotMakeAClient) {
    config_.extra_ca_file = root_ / "missing.pem";
    auto client = https_client(config_);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().message(), "cannot create the HTTPS client");
}

TEST(CompiledConfig, NamesTheLauncherAndAnHttpsServer) {
    Config config = compiled_config();
    EXPECT_EQ(config.user_agent(), "QuorvaleLauncher/0.3.1");
    EXPECT_EQ(config.timeout, std::chrono::seconds(90));
    EXPECT_TRUE(config.server_url.starts_with("https://"));
    EXPECT_EQ(config.server_url.find('/', 8), std::string::npos);
    EXPECT_TRUE(config.agent_url.starts_with("https://"));
    EXPECT_TRUE(config.agent_url.ends_with("/Loki-2.6.6.jar"));
    EXPECT_FALSE(config.extra_ca_file);
    EXPECT_FALSE(config.local_data_root);
    EXPECT_EQ(config.agent_size.has_value(), config.agent_sha256.has_value());
    if (config.agent_sha256) {
        EXPECT_EQ(config.agent_sha256->size(), 64u);
    }
}

}  // namespace
}  // namespace quorvale::testing
