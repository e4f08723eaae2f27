// Which side files make a cached copy usable (check_cache reads them from disk).

#include "download/cache_meta.hpp"
#include "download/transfer.hpp"
#include "fixture.hpp"

namespace windlass::download::test {
namespace {

// Tests when a file on disk counts as a usable cached copy. Most of the work is a table of
// side-file texts: for each one the target and its side file are written, check_cache reads them
// back, and the outcome is compared with the table. A copy that can't be used is an empty result
// and not an error; an error is kept for a side file that can't be read at all. The last test
// covers the writing side and needs no disk.
class CacheCheckTest : public DownloadTest {};

const std::string kData = "cached bytes";

std::string sha() {
    return sha1_hex_of(kData);
}
std::string size() {
    return std::to_string(kData.size());
}
// Builds a side file around the given size and digest. The extra text lands just before the
// closing brace, so it has to bring its own leading comma. The size is passed as text so that a
// case can put something other than a number there.
std::string object(const std::string& size_text, const std::string& sha_text,
                   const std::string& extra = "") {
    return R"({"url":"http://elsewhere/x","size":)" + size_text + R"(,"sha1":")" + sha_text +
           R"(","etag":"\"e\"","last_modified":null)" + extra + "}";
}

struct ShapeCase {
    const char* name;
    std::string side;
    bool usable;
};

TEST_F(CacheCheckTest, SideFileShapes) {
    std::string upper = sha();
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The bad sizes stay close to the true one, 12, so that they fail for their form and not for a
    // wrong value. 4294967296 is the first number that no longer fits in 32 bits. The url in the
    // good case belongs to no server here: check_cache gets only the path and can't compare urls.
    const ShapeCase cases[] = {
        {"good", object(size(), sha()), true},
        {"empty", "", false},
        {"random bytes", pattern(64), false},
        {"empty object", "{}", false},
        {"extra member", object(size(), sha(), R"(,"more":[1,{"a":2}])"), true},
        {"validators absent", R"({"url":"u","size":)" + size() + R"(,"sha1":")" + sha() + "\"}",
         true},
        {"array of five", R"(["u",)" + size() + R"(,")" + sha() + R"(",null,"d"])", true},
        {"array cut after three", R"(["u",)" + size() + R"(,")" + sha() + R"("])", false},
        // Optional elements too must be there in the array form.
        {"array of four", R"(["u",)" + size() + R"(,")" + sha() + R"(",null])", false},
        {"array of six", R"(["u",)" + size() + R"(,")" + sha() + R"(",null,null,0])", false},
        {"object in the array", "[" + object(size(), sha()) + "]", false},
        {"null", "null", false},
        {"negative size", object("-12", sha()), false},
        {"fraction size", object("12.5", sha()), false},
        {"string size", object("\"12\"", sha()), false},
        {"size past u32", object("4294967296", sha()), false},
        {"sha1 of 39", object(size(), sha().substr(1)), false},
        {"upper-case sha1", object(size(), upper), true},
        {"trailing newline", object(size(), sha()) + "\n", true},
        {"trailing blanks", object(size(), sha()) + " \t\r\n ", true},
        {"trailing form feed", object(size(), sha()) + "\f", false},
        {"trailing nul", object(size(), sha()) + std::string(1, '\0'), false},
        {"duplicate key", object(size(), sha(), R"(,"size":)" + size()), false},
        {"etag given twice after null",
         R"({"url":"u","size":)" + size() + R"(,"sha1":")" + sha() + R"(","etag":null,"etag":"x"})",
         false},
        {"etag not a string",
         R"({"url":"u","size":)" + size() + R"(,"sha1":")" + sha() + R"(","etag":7})", false},
        {"second object", object(size(), sha()) + object(size(), sha()), false},
        {"size differs from file", object("3", sha()), false},
        {"sha1 differs from file", object(size(), sha1_hex_of("other")), false},
        {"url missing", R"({"size":)" + size() + R"(,"sha1":")" + sha() + "\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path target = dir / "t";
        write_file(target, kData);
        write_file(side_file_path(target), c.side);
        auto found = check_cache(target);
        ASSERT_TRUE(found.has_value()) << found.error().display();
        // The outer value says whether the check could be made, the inner one whether there is a
        // copy. An unusable side file must pass the first test and fail the second.
        ASSERT_EQ(found->has_value(), c.usable);
        if (c.usable) {
            // The size and digest of the file have been checked by now, yet the open file that
            // comes back must still read from its first byte.
            EXPECT_EQ(read_all((*found)->file), kData);
            EXPECT_EQ((*found)->meta.size, kData.size());
        }
    }
}

TEST_F(CacheCheckTest, MissingFilesMeanNoCopy) {
    fs::path target = dir / "m";
    auto none = check_cache(target);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    // Now the side file is good but the file it describes is absent, which again means no copy and
    // no error.
    write_file(side_file_path(target), object(size(), sha()));
    auto no_target = check_cache(target);
    ASSERT_TRUE(no_target.has_value());
    EXPECT_FALSE(no_target->has_value());
}

TEST_F(CacheCheckTest, SideFileThatIsAFolderIsAnError) {
    fs::path target = dir / "f";
    write_file(target, kData);
    // A folder in this place exists but can't be read as a file, so it must not be taken for a
    // missing side file.
    fs::create_directories(side_file_path(target));
    EXPECT_FALSE(check_cache(target).has_value());

    server.route({.path = "/f", .body = kData});
    Entry entry(server.url("/f"), target);
    entry.use_cache = true;
    EXPECT_NE(failure(fetch(entry)).kind.internal(), nullptr);
    // The entry fails before any request is sent; it does not fall back to a plain download.
    EXPECT_EQ(server.count("/f"), 0);
}

TEST(CacheMetaTest, WrittenFormReadsBack) {
    CacheMeta meta{"http://h/a\"b", 42, digest::sha1_of("x"), "\"tag\"", std::nullopt};
    std::string text = write_cache_meta(meta);
    // The members come in a fixed order, quotes are escaped, and an absent validator is written as
    // null and not left out.
    EXPECT_EQ(text, R"({"url":"http://h/a\"b","size":42,"sha1":")" + sha1_hex_of("x") +
                        R"(","etag":"\"tag\"","last_modified":null})");
    EXPECT_EQ(read_cache_meta(text), meta);
}

}  // namespace
}  // namespace windlass::download::test
