/*
 * Checks the path and file helpers in two groups. The shortening tests are pure string work: a
 * path goes in, and either its plain form or the very same string must come out. The others run on
 * real files in a temporary folder and look at the effect on disk as well as at the result.
 * Helpers that return an error code give a false value on success, hence the ASSERT_FALSE around
 * calls that must work; final_path returns either a path or an error.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace windlass::platform {
namespace {

struct ShortenCase {
    std::string path;
    std::string expected;
};

// Includes near misses of the reserved device names: COM0, COM10, LPT, nulls and con-fig are
// ordinary names, so the prefix may go. A path without the prefix comes back as it is.
TEST(ShortenExtendedPath, DropsPrefixWhenPlainFormNamesSameFile) {
    const std::vector<ShortenCase> cases = {
        {R"(\\?\C:\x\y)", R"(C:\x\y)"},
        {R"(\\?\c:\Users\Ünïcødé\.minecraft)", R"(c:\Users\Ünïcødé\.minecraft)"},
        {R"(\\?\C:\)", R"(C:\)"},
        {R"(\\?\C:\a.b\con-fig\nulls\COM0\COM10\LPT\x.y)",
         R"(C:\a.b\con-fig\nulls\COM0\COM10\LPT\x.y)"},
        {R"(C:\already\plain)", R"(C:\already\plain)"},
    };
    for (const ShortenCase& c : cases) {
        EXPECT_EQ(shorten_extended_path(c.path), c.expected) << "path: " << c.path;
    }
}

TEST(ShortenExtendedPath, KeepsPrefixWhenPlainFormWouldDiffer) {
    const std::vector<std::string> unchanged = {
        R"(\\?\C:\x\.\y)",
        R"(\\?\C:\x\..\y)",
        R"(\\?\C:\x\y.)",
        R"(\\?\C:\x \y)",
        R"(\\?\C:\x\\y)",
        R"(\\?\C:\x/y)",
        R"(\\?\C:\dir\CON)",
        R"(\\?\C:\dir\nul.txt)",
        R"(\\?\C:\dir\Aux.tar.gz)",
        R"(\\?\C:\dir\prn)",
        R"(\\?\C:\COM1\x)",
        R"(\\?\C:\lpt9.log)",
        R"(\\?\C:\NUL .txt)",
        "\\\\?\\C:\\COM\xC2\xB9",
        R"(\\?\C:\CONOUT$)",
        R"(\\?\UNC\server\share\x)",
        R"(\\?\UNC\server\share)",
        R"(\\?\UNC\server)",
        R"(\\?\UNC\server\)",
        R"(\\?\UNC\server\share\..)",
        R"(\\?\UNC\ser.\share\x)",
        R"(\\?\Volume{0b1c}\x)",
        R"(\\?\C:)",
        R"(\\?\C:x)",
        R"(\\?\1:\x)",
        R"(\\?\)",
        R"(\\?\C:\x\a*b)",
        R"(\\?\C:\x\a"b)",
        R"(\\?\C:\x\a<b>)",
        R"(\\?\C:\x\a?b)",
        R"(\\?\C:\x\a|b)",
        R"(\\?\C:\x\a:b)",
        "\\\\?\\C:\\x\\a\tb",
        "\\\\?\\C:\\x\\a\x1F",
    };
    for (const std::string& path : unchanged) {
        EXPECT_EQ(shorten_extended_path(path), path);
    }
}

TEST(ShortenExtendedPath, ExtendedFormMustFitMaxPath) {
    // "\\?\C:\" and 253 more: the extended form is 260 units, the most that is shortened.
    const std::string longest = R"(C:\)" + std::string(253, 'a');
    // The prefix has 4 units, the drive part 3 and the name 253, which makes 260; the extra letter
    // below makes 261 and the path is returned untouched.
    EXPECT_EQ(shorten_extended_path(R"(\\?\)" + longest), longest);
    const std::string too_long = R"(\\?\)" + longest + "a";
    EXPECT_EQ(shorten_extended_path(too_long), too_long);
    // Counted in UTF-16 units, not bytes: 253 two-byte letters still fit.
    std::string wide = R"(C:\)";
    // The 253 letters take 506 bytes, so a limit on bytes would wrongly refuse this path.
    for (int i = 0; i < 253; ++i)
        wide += "é";
    EXPECT_EQ(shorten_extended_path(R"(\\?\)" + wide), wide);
    // A character beyond the BMP takes two units.
    const std::string astral = R"(C:\)" + std::string(252, 'a') + "\xF0\x9F\x98\x80";
    // 4 + 3 + 252 + 2 gives 261 units, one too many, although the path has only 260 characters.
    EXPECT_EQ(shorten_extended_path(R"(\\?\)" + astral), R"(\\?\)" + astral);
}

using Files = testing::TempDir;

// Text appended through one name shows under the other, which a copy would not do, and the content
// outlives the removal of the first name.
TEST_F(Files, HardLinkIsSecondNameOfSameFile) {
    const auto original = write_file("original.bin", "first");
    const auto link = dir() / "link.bin";
    ASSERT_FALSE(hard_link(original, link));
    { std::ofstream(link, std::ios::binary | std::ios::app) << " second"; }
    EXPECT_EQ(read_file(original), "first second");
    std::filesystem::remove(original);
    EXPECT_EQ(read_file(link), "first second");
}

TEST_F(Files, HardLinkReportsOsErrors) {
    const auto original = write_file("original.bin", "x");
    const auto taken = write_file("taken.bin", "y");
    // Comparing with std::errc goes through error conditions, so the native codes of different
    // systems can match the same expectation.
    EXPECT_EQ(hard_link(original, taken), std::errc::file_exists);
    EXPECT_EQ(read_file(taken), "y");
    EXPECT_EQ(hard_link(dir() / "missing.bin", dir() / "new.bin"),
              std::errc::no_such_file_or_directory);
}

TEST_F(Files, CopyReplacingMakesOrReplacesTheTarget) {
    const auto source = write_file("source.bin", "new content");
    ASSERT_FALSE(copy_file_replacing(source, dir() / "fresh.bin"));
    EXPECT_EQ(read_file(dir() / "fresh.bin"), "new content");
    // A file already there, longer than the source: replaced whole.
    const auto taken = write_file("taken.bin", "an older and longer content");
    // The old content has 27 bytes and the new 11; without truncation, 16 old bytes would remain
    // at the end.
    ASSERT_FALSE(copy_file_replacing(source, taken));
    EXPECT_EQ(read_file(taken), "new content");
    EXPECT_EQ(read_file(source), "new content");
    EXPECT_EQ(copy_file_replacing(dir() / "missing.bin", dir() / "new.bin"),
              std::errc::no_such_file_or_directory);
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(std::filesystem::exists(dir() / "new.bin"));
}

TEST_F(Files, FinalPathResolvesDotsAndGivesAbsolutePath) {
    std::filesystem::create_directories(dir() / "a" / "b");
    const auto file = write_file("a/b/file.txt", "x");
    const auto direct = final_path(file);
    ASSERT_TRUE(direct.has_value()) << direct.error().message();
    EXPECT_TRUE(direct->is_absolute());
    // Compared by file identity, not text: the temporary folder may itself be reached through a
    // link, which would change the spelling.
    EXPECT_TRUE(std::filesystem::equivalent(*direct, file));

    const auto roundabout = final_path(dir() / "a" / "b" / ".." / "b" / "." / "file.txt");
    ASSERT_TRUE(roundabout.has_value());
    EXPECT_EQ(*roundabout, *direct);

    const auto folder = final_path(dir() / "a" / "b" / "..");
    ASSERT_TRUE(folder.has_value()) << folder.error().message();
    // a/b/.. is a, and two steps up from a/b/file.txt also end at a. The call has to work on
    // folders too.
    EXPECT_EQ(*folder, direct->parent_path().parent_path());
#ifdef _WIN32
    // The plain form, with the case the file system stores.
    EXPECT_NE(direct->native().rfind(LR"(\\?\)", 0), 0u) << direct->string();
    const auto upper = final_path(dir() / "A" / "B" / "FILE.TXT");
    ASSERT_TRUE(upper.has_value()) << upper.error().message();
    EXPECT_EQ(*upper, *direct);
#endif
}

TEST_F(Files, FinalPathOfMissingFileIsError) {
    const auto missing = final_path(dir() / "missing" / "file.txt");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace windlass::platform
