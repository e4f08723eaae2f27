// Paths that documents give, judged by Windows rules on every host.

#include <gtest/gtest.h>

#include <string_view>

#include "base/path_rules.hpp"

namespace windlass::base {
namespace {

TEST(PathRules, AcceptsPlainNamesAndDots) {
    // The near misses count most here: "a/..b" and "..a/b" only contain two dots inside a longer
    // name, while "CONSOLE", "com10" and "nul-x" begin like device names without being one. The
    // empty path passes too.
    for (const char* path : {"", "a", "a/b", "a\\b", "./a", ".\\a", "a/./b", "a//b", "a/b/",
                             "a/..b", "..a/b", "com.mojang/x-1.0.jar", "CONSOLE", "icon.png",
                             "com10", "LPT0.log", "nul-x", "a.b.c", ".hidden"}) {
        EXPECT_TRUE(is_plain_relative_path(path)) << path;
    }
}

TEST(PathRules, RefusesWhatLeavesTheRootByWindowsRules) {
    // Each trailing comment gives the reason for the group of entries that ends on its line. In
    // the drive group "é:x" has two bytes before the colon and "😀:x" four, so a check that looks
    // for a colon only at byte 1 would miss them.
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
             "CON",
             "con.txt",
             "NUL.txt",
             "a/COM1",
             "LPT1.log",
             "aux",
             "Prn.tar.gz",
             "CON .txt",
             "conin$",
             "COM\xC2\xB9",
             "lpt\xC2\xB3.x",  // reserved device names
             "a.",
             ".. ",
             "a /b",
             "x/...",
             "b\\c.",  // Windows strips the trailing dot or space
             "::$DATA",
             "x::$DATA",
             "CON:",
             "x/C:y",
             ":x",
             "ab:x",
             "a/1:x",  // streams and drives
         }) {
        EXPECT_FALSE(is_plain_relative_path(path)) << path;
    }
}

TEST(PathRules, RefusesANulThatWouldHideAParentFromTheCheck) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the text after the NUL. As a plain C string "a\0b" would arrive as "a",
    // which is an accepted path.
    for (const std::string_view path : {"..\0"sv, "a/..\0/b"sv, "a\0b"sv}) {
        EXPECT_FALSE(is_plain_relative_path(path)) << path.size();
    }
}

TEST(PathRules, PlainNamesAreOneComponent) {
    for (const char* name : {"a", "mod [1.20.1] x.jar", "1.20.1-forge-47.4.28", "..a", "é"}) {
        EXPECT_TRUE(is_plain_name(name)) << name;
    }
    // A name is stricter than a relative path: "" and "a/b" pass the path check in the first test
    // but are refused here, because a name must be exactly one component.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "../x", "C:\\x", "C:", "CON", "nul.jar",
                             "a.", "a ", "x:y", "/a", "a/"}) {
        EXPECT_FALSE(is_plain_name(name)) << name;
    }
}

}  // namespace
}  // namespace windlass::base
