#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/jvm_select.hpp"
#include "base/line_scanner.hpp"

namespace windlass::base {
namespace {

// What the scanner hands over: each line's text, "<overlong>" for an overlong one, and
// " !utf8" after a line that is not UTF-8.
std::vector<std::string> scan(std::string_view text, std::size_t piece, std::size_t capacity,
                              std::size_t stop_after = SIZE_MAX) {
    LineScanner scanner(capacity);
    std::vector<std::string> seen;
    auto visit = [&](const LineScanner::Line& line) {
        seen.push_back((line.overlong ? std::string("<overlong>") : std::string(line.text)) +
                       (line.utf8 ? "" : " !utf8"));
        return seen.size() < stop_after;
    };
    while (!text.empty()) {
        const std::string_view part = text.substr(0, piece);
        text.remove_prefix(part.size());
        if (!scanner.push(part, visit)) return seen;
    }
    scanner.finish(visit);
    return seen;
}

TEST(LineScanner, SameLinesWhateverThePiecesTheTextComesIn) {
    const std::string long_line = std::string(20, 'x') + "\n";
    // U+20AC (3 bytes) and U+1F600 (4 bytes) inside an overlong line, at every offset.
    const std::string long_utf8 = "\xE2\x82\xAC" + std::string(9, 'y') + "\xF0\x9F\x98\x80\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"plain lines", "a\nbb\r\nlast", {"a\n", "bb\r\n", "last"}},
        {"a text ending in a line end has no empty last line", "a\n", {"a\n"}},
        {"empty lines count", "\n\n", {"\n", "\n"}},
        {"a line of exactly the capacity is held", "0123456789\nz", {"0123456789\n", "z"}},
        {"one byte more is overlong, and the next line counts",
         "0123456789A\nafter\n",
         {"<overlong>", "after\n"}},
        {"an overlong last line without a line end",
         "k\n" + long_line.substr(0, 20),
         {"k\n", "<overlong>"}},
        {"UTF-8 in a held line", "\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9\n"}},
        {"a held line that is not UTF-8", "a\xFF\nb\n", {"a\xFF\n !utf8", "b\n"}},
        {"UTF-8 across the pieces of an overlong line", long_utf8 + "n\n", {"<overlong>", "n\n"}},
        {"a bad byte in an overlong line",
         long_line.substr(0, 15) + "\xFF" + long_line,
         {"<overlong> !utf8"}},
        {"a sequence cut off by the line end of an overlong line",
         std::string(12, 'q') + "\xE2\x82\n" + "n\n",
         {"<overlong> !utf8", "n\n"}},
        {"a sequence open at the end of the text",
         std::string(12, 'q') + "\xF0\x9F",
         {"<overlong> !utf8"}},
        {"a surrogate in an overlong line",
         std::string(12, 'q') + "\xED\xA0\x80\n",
         {"<overlong> !utf8"}},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                  std::size_t{7}, c.text.size() + 1}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(scan(c.text, piece, 11), c.lines);
        }
    }
}

TEST(LineScanner, TheVisitorStopsTheScan) {
    EXPECT_EQ(scan("a\nb\nc\n", 1, 8, 2), (std::vector<std::string>{"a\n", "b\n"}));
    EXPECT_EQ(scan("a\nb\nc", 100, 8, 3), (std::vector<std::string>{"a\n", "b\n", "c"}));
}

TEST(JavaVersionScanner, FindsTheVersionLineAfterAnyAmountOfOutput) {
    const std::string line = "OpenJDK 64-Bit Server VM warning: a warning of its own\n";
    std::string noise;
    while (noise.size() < 200 * 1024)
        noise += line;
    struct Case {
        const char* what;
        std::string output;
        std::optional<std::string> version;
    } cases[] = {
        {"after 200 KiB of lines", noise + "openjdk version \"17.0.3\" 2022-04-19\n", "17.0.3"},
        {"after one line longer than the buffer",
         std::string(100 * 1024, 'w') + "\njava version \"1.8.0_292\"\n", "1.8.0_292"},
        {"a quoted line longer than the buffer is no version line",
         "x \"" + std::string(kProbeLineBuffer, 'v') + "\"\nopenjdk version \"21\"\n", "21"},
        {"bytes that are not UTF-8 long after the version line",
         "openjdk version \"17\"\n" + noise + "\xFF\n", std::nullopt},
        {"bytes that are not UTF-8 in a long line",
         std::string(100 * 1024, 'w') + "\xC3" + "\nopenjdk version \"17\"\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(java_version_text(c.output), c.version);
        // The same in the pieces a pipe delivers.
        JavaVersionScanner scanner;
        for (std::size_t at = 0; at < c.output.size(); at += 4093)
            scanner.push(std::string_view(c.output).substr(at, 4093));
        EXPECT_EQ(scanner.finish(), c.version);
    }
}

}  // namespace
}  // namespace windlass::base
