#include "main/https_client.hpp"

#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;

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
