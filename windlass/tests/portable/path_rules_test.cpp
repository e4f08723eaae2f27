// Paths that documents give, judged by Windows rules on every host.

#include <gtest/gtest.h>

#include "base/path_rules.hpp"

namespace windlass::base {
namespace {

TEST(PathRules, AcceptsPlainNamesAndDots) {
    for (const char* path : {"", "a", "a/b", "a\\b", "./a", ".\\a", "a/./b", "a//b", "a/b/", "...",
                             "a/..b", "..a/b", "1:x", "a/C:x", "com.mojang/x-1.0.jar"}) {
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
             "z:..",  // drive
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

}  // namespace
}  // namespace windlass::base
