// Many files judged at once must answer exactly as check_file one after the other.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/check_file.hpp"
#include "base/check_files.hpp"
#include "digest/digest.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own, and helpers that put an entry on disk and return
// the request for it. Requests hold full paths, so they can go to check_file and check_files
// alike.
class CheckFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-check-files-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A request for a file written with `content` that should hold `expected`.
    FileCheck file(const std::string& name, const std::string& content, const std::string& expected,
                   bool with_digest = true) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
        // Size and digest both come from expected, never from what was written. Content of the
        // same length but with other bytes is therefore noticed by the digest alone, and passes
        // when with_digest is false.
        FileCheck check{dir_ / name, static_cast<std::uint32_t>(expected.size()), std::nullopt,
                        false};
        if (with_digest) check.expected_sha1 = digest::sha1_of(expected);
        return check;
    }
    // A directory where a file with a digest is expected: the check fails.
    FileCheck unreadable(const std::string& name) {
        fs::create_directories(dir_ / name);
        // The digest is what makes this an error: with only a size to compare, a directory answers
        // false instead.
        return {dir_ / name, std::nullopt, digest::sha1_of("x"), false};
    }

    fs::path dir_;
};

TEST_F(CheckFiles, AnswersEveryFileAsTheSequentialChecksDo) {
    std::vector<FileCheck> checks;
    for (int i = 0; i < 300; ++i) {
        // Lengths grow with i, so the work per file is uneven: file 0 has 8 bytes, file 299 has 10
        // + 299 * 37 = 11,073.
        const std::string content = "object " + std::to_string(i) + std::string(i * 37, 'x');
        std::string held = content;
        switch (i % 7) {
            case 3:
                held.back() = 'y';  // damaged at the right size
                break;
            case 5:
                held += 'z';  // wrong size
                break;
            default:
                break;
        }
        // Every eleventh file is judged by its size alone. File 66 is damaged (66 % 7 is 3) but
        // has no digest, so true is expected; file 33 has the wrong size (33 % 7 is 5) and stays
        // false.
        checks.push_back(file("f" + std::to_string(i), held, content, i % 11 != 0));
    }
    checks.push_back({dir_ / "missing", 4, digest::sha1_of("gone"), false});
    checks.push_back({dir_ / "missing-ok", 4, digest::sha1_of("gone"), true});
    checks.push_back({dir_ / "no-folder" / "f", std::nullopt, digest::sha1_of("a"), false});

    std::vector<bool> sequential;
    for (const FileCheck& check : checks) {
        auto answer =
            check_file(check.file, check.expected_size, check.expected_sha1, check.missing_ok);
        // No request in this list may end in an error; absent files are ordinary answers, false or
        // true depending on missing_ok.
        ASSERT_TRUE(answer);
        sequential.push_back(*answer);
    }
    // A count of 0 is valid input as well, and must give one result per request in the order of
    // the requests, like the others.
    for (unsigned threads : {0u, 1u, 2u, 4u, 8u}) {
        auto results = check_files(checks, threads);
        ASSERT_EQ(results.size(), checks.size());
        for (std::size_t i = 0; i < checks.size(); ++i) {
            ASSERT_TRUE(results[i]) << i;
            EXPECT_EQ(*results[i], sequential[i]) << "file " << i << ", threads " << threads;
        }
    }
    EXPECT_TRUE(check_files({}).empty());
}

TEST_F(CheckFiles, TheFirstFailureInOrderIsTheOneReported) {
    // Large files ahead of the first failure, so the second one is met sooner.
    const std::string big(1 << 20, 'b');
    std::vector<FileCheck> checks;
    for (int i = 0; i < 24; ++i)
        checks.push_back(file("big" + std::to_string(i), big, big));
    checks.push_back(unreadable("first"));
    for (int i = 0; i < 8; ++i)
        checks.push_back(file("small" + std::to_string(i), "s", "s"));
    checks.push_back(unreadable("second"));
    // The large files take indexes 0 to 23, so "first" is at 24 and "second" at 24 + 1 + 8 = 33.
    const std::size_t first = 24;

    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        // Thread timing varies between runs, so one round could pass by luck even if the order
        // were not kept.
        for (int round = 0; round < 5; ++round) {
            auto results = check_files(checks, threads);
            // Everything ahead of the failure must have its real answer. Nothing is asserted about
            // the entries behind it, so this test gives no ground for relying on them.
            for (std::size_t i = 0; i < first; ++i) {
                ASSERT_TRUE(results[i]) << i;
                EXPECT_TRUE(*results[i]) << i;
            }
            ASSERT_FALSE(results[first]) << "threads " << threads;
            const BaseError& error = results[first].error();
            EXPECT_EQ(error.display(), check_file(checks[first].file, std::nullopt,
                                                  checks[first].expected_sha1, false)
                                           .error()
                                           .display());
            const auto* internal = error.get_if<BaseError::Internal>();
            ASSERT_NE(internal, nullptr);
            // Both directories fail in the same way, so the path in the origin is what tells the
            // two failures apart.
            EXPECT_EQ(internal->origin, "check file: " + platform::path_text(dir_ / "first"));
        }
    }
}

}  // namespace
}  // namespace windlass::base
