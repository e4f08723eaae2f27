// The header lines of an answer as libcurl hands them over, one block file per case.

#include "download/response_headers.hpp"
#include "fixture.hpp"

namespace windlass::download::test {
namespace {

struct BlockCase {
    const char* file;  // in data/header_blocks
    long status;       // of the last complete block; 0: no status line at all
    bool answered;
    std::optional<std::string> etag;
};

TEST(ResponseHeadersTest, StatusLinesHoldThreeDigits) {
    const BlockCase cases[] = {
        // Too many digits overflowed the code; a later header line like that reset the answer.
        {"status-19-digits.txt", 0, false, std::nullopt},
        {"later-line-40-digits.txt", 200, true, "\"a\""},
        {"status-4-digits.txt", 0, false, std::nullopt},
        {"status-2-digits.txt", 0, false, std::nullopt},
        {"status-not-digits.txt", 0, false, std::nullopt},
        {"status-signed.txt", 0, false, std::nullopt},
        {"status-no-reason.txt", 200, true, "\"n\""},
        {"status-http2.txt", 304, true, std::nullopt},
        {"interim-then-final.txt", 200, true, "\"f\""},
        {"redirect-then-final.txt", 404, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = read_file(fs::path(WINDLASS_TEST_DATA) / "header_blocks" / c.file);
        ASSERT_FALSE(text.empty());
        ResponseHeaders headers;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            headers.on_line(std::string_view(text).substr(at, end - at));
            at = end;
        }
        EXPECT_EQ(headers.final_status(), c.status);
        EXPECT_EQ(headers.answered(), c.answered);
        EXPECT_EQ(headers.etag(), c.etag);
    }
}

}  // namespace
}  // namespace windlass::download::test
