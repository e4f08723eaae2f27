/*
 * Checks that private files are replaced as a whole, leave no helper file behind and, on POSIX
 * systems, are open to their owner only. The calls under test give a value that is true on
 * failure, so success is asserted with ASSERT_FALSE.
 */
#include "platform/private_files.hpp"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "test_support.hpp"

namespace windlass::platform {
namespace {

using PrivateFilesTest = testing::TempDir;

std::size_t entries(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST_F(PrivateFilesTest, ReplacesWholeAndLeavesNothingBeside) {
    const auto folder = dir() / "a" / "b";
    ASSERT_FALSE(create_private_folder(folder));
    ASSERT_FALSE(create_private_folder(folder));  // existing is fine
    const auto path = folder / "secret.json";
    ASSERT_FALSE(replace_private_file(path, "first, and longer"));
    ASSERT_FALSE(replace_private_file(path, "second"));
    EXPECT_EQ(read_file(path), "second");
    // A leftover temporary file next to secret.json would make this 2.
    EXPECT_EQ(entries(folder), 1u);
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST_F(PrivateFilesTest, AFailedReplaceKeepsNoTemporaryFile) {
    const auto path = dir() / "taken";
    // A folder with something in it cannot be replaced by a file, which forces the failure; the
    // one entry left is that folder.
    std::filesystem::create_directories(path / "inside");
    EXPECT_TRUE(replace_private_file(path, "x"));
    EXPECT_EQ(entries(dir()), 1u);
}

}  // namespace
}  // namespace windlass::platform
