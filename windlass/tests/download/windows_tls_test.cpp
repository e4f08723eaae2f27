// On Windows HTTPS trusts the system's certificate store: libcurl speaks TLS through
// Schannel and carries no CA file of its own (a stock Windows machine has none).

#ifdef _WIN32

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string_view>

namespace windlass::download::test {
namespace {

TEST(WindowsTlsTest, SchannelWithTheSystemStore) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info->ssl_version, nullptr);
    EXPECT_TRUE(std::string_view(info->ssl_version).starts_with("Schannel")) << info->ssl_version;

    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    char* ca_file = nullptr;
    char* ca_path = nullptr;
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_CAINFO, &ca_file), CURLE_OK);
    EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_CAPATH, &ca_path), CURLE_OK);
    EXPECT_EQ(ca_file, nullptr) << ca_file;
    EXPECT_EQ(ca_path, nullptr) << ca_path;
    curl_easy_cleanup(easy);
}

}  // namespace
}  // namespace windlass::download::test

#endif
