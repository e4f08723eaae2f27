// Paths that documents give, judged by Windows rules on every host.

#include <gtest/gtest.h>

#include <string_view>

#include "base/path_rules.hpp"

namespace windlass::base {
namespace {

TEST(PathRules, AcceptsPlainNamesAndDots) {
    for (const char* path :
         {"", "a", "a/b", "a\\b", "./a", ".\\a", "a/./b", "a//b", "a/b/", "...", "a/..b", "..a/b",
          "a/C:x", "a/1:x", ":x", "ab:x", "com.mojang/x-1.0.jar"}) {
        EXPECT_TRUE(is_plain_relative_path(path)) << path;
    }
}

TEST(PathRules, RefusesWhatLeavesTheRootByWindowsRules) {
    for (const char* path : {
             "..",
             "../x",
             "..\\x",
             "a/../b",
             "a\\..\\b",
             "a/..",
             "./../x",  // parent
             "/x",
             "\\x",
             "/",  // root
             "C:x",
             "C:",
             "C:\\x",
             "c:/x",
             "z:..",
             "1:x",
             "é:x",
             "€:\\x",
             "😀:x",
             "\xff:x",  // drive: any one character before ':', as Windows joins paths
             "\\\\srv\\share\\x",
             "//srv/share/x",
             "\\\\srv",  // share
             "\\\\?\\C:\\x",
             "\\\\?\\UNC\\srv\\share",
             "\\\\.\\COM1",  // device forms
         }) {
        EXPECT_FALSE(is_plain_relative_path(path)) << path;
    }
}

TEST(PathRules, RefusesANulThatWouldHideAParentFromTheCheck) {
    using namespace std::string_view_literals;
    for (const std::string_view path : {"..\0"sv, "a/..\0/b"sv, "a\0b"sv}) {
        EXPECT_FALSE(is_plain_relative_path(path)) << path.size();
    }
}

}  // namespace
}  // namespace windlass::base
