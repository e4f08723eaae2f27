#include "main/error.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(ErrorChain, OneLineJoinsTheSentences) {
    EXPECT_EQ(Error("password cannot be empty").one_line(), "password cannot be empty");
    Error chain = Error::with_cause(
        "Quorvale rejected the login",
        Error::with_cause("HTTP status 401 for https://h/auth/authenticate", "inner"));
    EXPECT_EQ(chain.one_line(),
              "Quorvale rejected the login: HTTP status 401 for https://h/auth/authenticate: "
              "inner");
    EXPECT_EQ(chain.message(), "Quorvale rejected the login");
    EXPECT_EQ(chain.causes().size(), 2u);
}

TEST(ErrorChain, ReportWithoutCauseWithOneAndWithSeveral) {
    EXPECT_EQ(Error("a").report(), "Error: a\n");
    EXPECT_EQ(Error::with_cause("a", "b\nc").report(), "Error: a\n\nCaused by:\n    b\n    c\n");
    Error three = Error::with_cause("a", Error::with_cause("b", "c\nd"));
    EXPECT_EQ(three.report(), "Error: a\n\nCaused by:\n    0: b\n    1: c\n       d\n");
}

// Detail lines travel with the error under every sentence put on top, and stay out of its
// one-line form and its report (the command line prints them on its own).
TEST(ErrorChain, DetailsGoWithTheErrorButNotIntoItsText) {
    Error inner = Error("download: 2 errors over 9 entries").with_details({"first", "second"});
    Error outer = Error::with_cause("Minecraft/Forge installation failed", std::move(inner));
    EXPECT_EQ(outer.details(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(outer.one_line(),
              "Minecraft/Forge installation failed: download: 2 errors over 9 entries");
    EXPECT_EQ(outer.report(),
              "Error: Minecraft/Forge installation failed\n\nCaused by:\n    download: 2 errors "
              "over 9 entries\n");
    EXPECT_TRUE(Error::with_cause("a", "b").details().empty());
}

TEST(ErrorChain, IoErrorsAreTheSystemsText) {
    EXPECT_EQ(Error::io(std::make_error_code(std::errc::no_such_file_or_directory)).one_line(),
              "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvale
