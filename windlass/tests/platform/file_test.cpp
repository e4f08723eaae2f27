/*
 * Exercises the `File` wrapper against real files in a temporary directory: reading, writing,
 * seeking, resizing, open modes, moves and sharing. Reads and writes go on from a position that
 * seeking changes, so the tests seek before they read back through the same file. Other checks
 * read the content again by path, to see what reached the disk.
 */
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace windlass::platform {
namespace {

using FileTest = testing::TempDir;

// Reads from the current position, not from the start, until a read returns zero bytes.
std::string read_rest(File& file) {
    std::string data;
    char buffer[7];  // small, so that reads come in several pieces
    for (;;) {
        auto n = file.read(buffer, sizeof buffer);
        EXPECT_TRUE(n.has_value());
        // EXPECT records a failed read but does not stop, so the error must be tested here before
        // `*n` is used.
        if (!n || *n == 0) return data;
        data.append(buffer, *n);
    }
}

TEST_F(FileTest, WritesSeeksAndTruncates) {
    const auto path = dir() / "data.bin";
    auto file = File::open(path, OpenMode::ReadWriteTruncate);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    const std::string text = "hello, quorvale world";
    ASSERT_TRUE(file->write_all(text.data(), text.size()));
    EXPECT_EQ(file->seek_end(), text.size());
    // `hello, ` is 7 bytes, so 14 remain: two full buffers, then the empty read that ends the
    // loop.
    EXPECT_EQ(file->seek(7), 7u);
    EXPECT_EQ(read_rest(*file), "quorvale world");

    ASSERT_TRUE(file->set_length(5));
    EXPECT_EQ(file->seek_end(), 5u);
    // Growing fills with zeros.
    ASSERT_TRUE(file->set_length(8));
    // `seek_end` left the position at 5, from where only the added zeros would be read.
    ASSERT_TRUE(file->seek(0));
    // The explicit length is needed because the text contains zero bytes, where a plain C string
    // would end.
    EXPECT_EQ(read_rest(*file), std::string("hello\0\0\0", 8));
    ASSERT_TRUE(file->flush());
    file->close();
    // A second close must do nothing.
    file->close();
    EXPECT_FALSE(file->is_open());
    EXPECT_EQ(read_file(path), std::string("hello\0\0\0", 8));
}

TEST_F(FileTest, ModesCreateTruncateOrRequireExisting) {
    const auto path = write_file("existing.txt", "old content");
    {
        auto file = File::open(path, OpenMode::ReadWrite);
        ASSERT_TRUE(file.has_value());
        // `ReadWrite` keeps the content and starts at offset 0, so three bytes replace `old` and
        // the rest stays. The block ends the file's lifetime before the path is read back.
        ASSERT_TRUE(file->write_all("new", 3));
    }
    EXPECT_EQ(read_file(path), "new content");
    {
        auto file = File::open(path, OpenMode::WriteTruncate);
        ASSERT_TRUE(file.has_value());
        ASSERT_TRUE(file->write_all("x", 1));
    }
    EXPECT_EQ(read_file(path), "x");
    {
        auto file = File::open(path, OpenMode::Read);
        ASSERT_TRUE(file.has_value());
        EXPECT_FALSE(file->write_all("y", 1).has_value());
        EXPECT_EQ(read_rest(*file), "x");
    }
    auto created = File::open(dir() / "created.txt", OpenMode::WriteTruncate);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(std::filesystem::exists(dir() / "created.txt"));

    // These two modes must not create a file, unlike `WriteTruncate` above.
    for (OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite}) {
        auto missing = File::open(dir() / "missing.txt", mode);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(File::open(dir(), OpenMode::Read).has_value());
}

// Covers both move construction and move assignment into a `File` that holds nothing. The source
// must report itself closed, or two objects would own one handle.
TEST_F(FileTest, MovedFileOwnsTheHandle) {
    auto opened = File::open(write_file("a.txt", "abc"), OpenMode::Read);
    ASSERT_TRUE(opened.has_value());
    File first = std::move(*opened);
    File second;
    second = std::move(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(read_rest(second), "abc");
}

TEST_F(FileTest, OpenFileDoesNotLockOthersOut) {
    const auto path = write_file("shared.txt", "one");
    auto reader = File::open(path, OpenMode::Read);
    ASSERT_TRUE(reader.has_value());
    auto writer = File::open(path, OpenMode::ReadWrite);
    ASSERT_TRUE(writer.has_value()) << writer.error().message();
    ASSERT_TRUE(writer->write_all("two", 3));
    // The reader was opened before the write but has not read yet, so it sees the new bytes. `two`
    // is as long as `one` and leaves nothing of it behind.
    EXPECT_EQ(read_rest(*reader), "two");
    // Moving the file away and deleting it, as an update does, works while both are open.
    const auto moved = dir() / "moved.txt";
    std::error_code error;
    std::filesystem::rename(path, moved, error);
    EXPECT_FALSE(error) << error.message();
    std::filesystem::remove(moved, error);
    EXPECT_FALSE(error) << error.message();
    // The name is gone, but the open handle still reaches the data.
    ASSERT_TRUE(reader->seek(0));
    EXPECT_EQ(read_rest(*reader), "two");
}

}  // namespace
}  // namespace windlass::platform
