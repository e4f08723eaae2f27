/*
 * Runs check_file against real files in a temporary directory, and check_relative_path on plain
 * strings. Table rows give a path, an optional size, an optional text to hash and the missing_ok
 * flag; a loop turns each row into one call and compares the outcome. Three outcomes are kept
 * apart: true, false, and an error that wraps an IoError and names the path in its origin. The
 * fixture creates the files before each test and removes the tree afterwards, so the names in the
 * rows have to match what it writes. Outside Windows a FIFO is checked as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "base/check_file.hpp"
#include "digest/digest.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

class CheckFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        // Random numbers in the name keep test processes that run at the same time apart; in a
        // shared directory, the teardown of one would delete the files of another.
        dir_ = fs::temp_directory_path() /
               ("windlass-check-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir_ / "folder");
        write("hello.txt", "hello");
        write("empty.txt", "");
        // 20,003 bytes make two full buffers of 8,192 and a rest of 3,619, so the digest row for
        // this file passes only if the short last read is hashed too.
        write("big.bin", big_);
    }
    void TearDown() override {
        std::error_code ignored;
        // With an error_code argument a failed removal is reported there instead of thrown, so
        // leftovers don't turn a passed test into a failed one.
        fs::remove_all(dir_, ignored);
    }
    void write(const std::string& name, const std::string& content) {
        // The temporary stream closes at the end of the statement, so the content is written out
        // before check_file looks at it. Binary mode keeps the length equal to content.size() on
        // every platform.
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    fs::path dir_;
    // Longer than the 8 KiB buffer and not a multiple of it.
    const std::string big_ = std::string(20000, 'x') + "end";
};

struct Case {
    const char* what;
    const char* file;
    // Empty means that the size is not compared. That differs from 0, which demands an empty file.
    std::optional<std::uint32_t> size;
    std::optional<std::string> sha1_of;  // the digest of this text is expected
    bool missing_ok;
    std::optional<bool> answer;  // none: the check-file error
};

TEST_F(CheckFile, Table) {
    // missing_ok excuses absence and nothing else: hello.txt has 5 bytes, so asking for 6 answers
    // false even with the flag set.
    const Case cases[] = {
        {"no size, no digest: any file", "hello.txt", {}, {}, false, true},
        {"no size, no digest: an empty file", "empty.txt", {}, {}, false, true},
        {"no size, no digest: a directory", "folder", {}, {}, false, true},
        {"missing, missing_ok", "absent.txt", {}, {}, true, true},
        {"missing, not missing_ok", "absent.txt", {}, {}, false, false},
        {"missing directory on the path", "nowhere/absent.txt", {}, {}, true, true},
        {"a file where a directory should be", "hello.txt/absent", {}, {}, true, true},
        {"size only, equal", "hello.txt", 5, {}, false, true},
        {"size only, different", "hello.txt", 6, {}, true, false},
        {"empty file, size 0", "empty.txt", 0, {}, false, true},
        {"digest equal, no size", "hello.txt", {}, "hello", false, true},
        {"digest and size equal", "hello.txt", 5, "hello", false, true},
        {"size equal, digest different", "hello.txt", 5, "world", false, false},
        {"size different, digest equal", "hello.txt", 4, "hello", false, false},
        {"digest over several buffers", "big.bin", {}, big_, false, true},
        {"digest, missing, missing_ok", "absent.txt", 5, "hello", true, true},
        {"digest, missing, not missing_ok", "absent.txt", {}, "hello", false, false},
        {"digest, missing directory on the path", "nowhere/absent.txt", {}, "x", true, true},
        {"digest where a directory lies", "folder", {}, "x", false, std::nullopt},
        {"digest and size where a directory lies", "folder", 0, "x", false, std::nullopt},
        // A directory has no length of a file, whatever the host says its size is.
        {"size 0 where a directory lies", "folder", 0, {}, false, false},
        {"size where a directory lies", "folder", 4096, {}, false, false},
        {"size where a directory lies, missing_ok", "folder", 5, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<json::Sha1Digest> sha1;
        if (c.sha1_of) sha1 = digest::sha1_of(*c.sha1_of);
        const fs::path file = dir_ / c.file;
        auto answer = check_file(file, c.size, sha1, c.missing_ok);
        if (c.answer) {
            ASSERT_TRUE(answer) << answer.error().display();
            EXPECT_EQ(*answer, *c.answer);
        } else {
            ASSERT_FALSE(answer);
            // The error is nested: Internal holds the wrapped error, which in turn holds the
            // IoError. get_if gives null for a different kind, so the pointer is asserted before
            // the origin is read through it.
            const auto* internal = answer.error().get_if<BaseError::Internal>();
            ASSERT_NE(internal, nullptr);
            EXPECT_EQ(internal->origin, "check file: " + platform::path_text(file));
            EXPECT_NE(internal->error.get_if<IoError>(), nullptr);
        }
    }
}

#ifndef _WIN32
// Opening a FIFO for reading waits for a writer: the check must never open one.
TEST_F(CheckFile, FifoIsAMismatchWithoutBlocking) {
    const fs::path fifo = dir_ / "pipe";
    // The owner may read and write the pipe, so opening it by mistake would wait for a writer and
    // hang the test rather than fail on permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe commonly reports length 0, so the rows with size 0 expect false because of the kind
    // of entry, not because of the number. With neither size nor digest, existence is enough.
    const Case cases[] = {
        {"digest", "pipe", {}, "", false, false},
        {"digest and size 0", "pipe", 0, "", true, false},
        {"size 0 only", "pipe", 0, {}, false, false},
        {"neither: any existing entry", "pipe", {}, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<json::Sha1Digest> expected;
        if (c.sha1_of) expected = digest::sha1_of(*c.sha1_of);
        auto answer = check_file(fifo, c.size, expected, c.missing_ok);
        ASSERT_TRUE(answer) << answer.error().display();
        // Every row above has an answer, so it is dereferenced without the branch for errors that
        // the Table test needs.
        EXPECT_EQ(*answer, *c.answer);
    }
}
#endif

TEST(CheckRelativePath, GivesThePathBackOrAnInvalidInputError) {
    auto accepted = check_relative_path("com/mojang/x-1.0.jar");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(*accepted, "com/mojang/x-1.0.jar");

    // The literal is two dots, one backslash and an x. It is refused on every platform, even where
    // a backslash is an ordinary character in file names.
    auto checked = check_relative_path("..\\x");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().display(),
              "internal: path is not relative or contains unsafe components @ ..\\x");
    const auto* io = checked.error().get_if<BaseError::Internal>()->error.get_if<IoError>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->code, std::errc::invalid_argument);
}

}  // namespace
}  // namespace windlass::base
