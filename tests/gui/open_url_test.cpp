#include "platform/open_url.hpp"

#include <gtest/gtest.h>

namespace windlass::platform {
namespace {

// The registration link is opened only as a web address: nothing that could name a
// program, a file or a second argument.
TEST(OpenUrl, OnlyPlainWebAddresses) {
    for (const char* url : {"https://auth.quorvale.example", "http://127.0.0.1:8080/x?y=1",
                            "HTTPS://Auth.Example/path"}) {
        EXPECT_TRUE(is_web_url(url)) << url;
    }
    for (const char* url :
         {"", "https://", "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "--help",
          "https://a b", "https://a\nb", "ftp://example"}) {
        EXPECT_FALSE(is_web_url(url)) << url;
    }
    EXPECT_FALSE(open_url("file:///etc/passwd"));
}

}  // namespace
}  // namespace windlass::platform
