#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/test_env.hpp"
#include "base/launch_record.hpp"
#include "java_stand_in.hpp"

namespace windlass::base {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    // Binary mode and raw buffer iterators keep NUL bytes and blanks. A file that cannot be opened
    // reads as empty text.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// NUL-separated texts, as the script writes its arguments.
std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A NUL ends a text rather than separating two, so "a\0\0b\0" gives a, an empty text and b.
    // Anything after the last NUL is dropped.
    for (std::size_t at; (at = text.find('\0', start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    return parts;
}

// A stand-in for Java: records its arguments, working directory and one environment
// variable in its working directory, then exits with the code given in $EXIT_CODE. A shell
// script on POSIX systems, the test program windlass_fake_java.exe on Windows.
class LaunchSpecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        dir_ = fs::temp_directory_path() /
               ("windlass-launch-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir_ / "game dir");
#ifdef _WIN32
        java_ = dir_ / "java.exe";
        fs::copy_file(test::fake_java_program(), java_);
#else
        java_ = dir_ / "java";
        std::ofstream(java_) << "#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args.bin\n"
                                "pwd > cwd.txt\n"
                                "printf '%s' \"$WINDLASS_LAUNCH_MARKER\" > env.txt\n"
                                "exit \"${EXIT_CODE:-0}\"\n";
        fs::permissions(java_, fs::perms::owner_all);
#endif
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        test_support::unset_env("EXIT_CODE");
        test_support::unset_env("WINDLASS_LAUNCH_MARKER");
    }
    LaunchSpec spec() const {
        LaunchSpec spec;
        spec.jvm_file = java_;
        spec.main_dir = dir_ / "game dir";
        spec.main_class = "net.minecraft.client.main.Main";
        return spec;
    }
    std::vector<std::string> child_args() const {
        return split_nul(read_text(dir_ / "game dir" / "args.bin"));
    }

    fs::path dir_;
    fs::path java_;
};

TEST_F(LaunchSpecTest, PassesEveryTextAsOneArgumentInOrderAndReturnsTheExitCode) {
    LaunchSpec launch = spec();
    launch.jvm_args = {"-Xmx4G",    "-Dpath=C:\\Program Files\\Java\\",
                       "",          "say \"hi\"",
                       "tab\there", "back\\\\slashes\\\""};
    launch.game_args = {"--username", "Notch", "--gameDir", "a b", ""};
    test_support::set_env("EXIT_CODE", "3");
    test_support::set_env("WINDLASS_LAUNCH_MARKER", "inherited");

    auto code = launch.spawn_and_wait();
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, 3u);

    std::vector<std::string> expected = launch.jvm_args;
    expected.push_back(launch.main_class);
    expected.insert(expected.end(), launch.game_args.begin(), launch.game_args.end());
    EXPECT_EQ(child_args(), expected);
    EXPECT_EQ(launch.arguments(), expected);
    EXPECT_EQ(fs::path(read_text(dir_ / "game dir" / "cwd.txt")
                           .substr(0, read_text(dir_ / "game dir" / "cwd.txt").size() - 1)),
              fs::canonical(launch.main_dir));
    EXPECT_EQ(read_text(dir_ / "game dir" / "env.txt"), "inherited");
}

TEST_F(LaunchSpecTest, WithoutArgumentListsTheMainClassIsTheOnlyArgument) {
    auto code = spec().spawn_and_wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(child_args(), std::vector<std::string>{"net.minecraft.client.main.Main"});
}

TEST_F(LaunchSpecTest, SpawnReturnsARunningChildThatCanBeWaitedForLater) {
    test_support::set_env("EXIT_CODE", "1");
    auto child = spec().spawn();
    ASSERT_TRUE(child) << child.error().message();
    auto code = child->wait();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1u);
}

TEST_F(LaunchSpecTest, AMissingJavaIsTheNotFoundError) {
    LaunchSpec launch = spec();
    launch.jvm_file = dir_ / "no such java";
    auto child = launch.spawn();
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), std::errc::no_such_file_or_directory);
    auto code = launch.spawn_and_wait();
    ASSERT_FALSE(code);
    EXPECT_EQ(code.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace windlass::base
