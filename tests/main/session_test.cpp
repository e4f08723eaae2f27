/*
 * Saves, loads and deletes the session file in a fresh data folder for each test, and compares the
 * bytes on disk, the error texts and what else lies in the folder. The tests either save kSession
 * or plant a file of their own, then call save_session, load_session or logout with the fixture's
 * config_. Failures are judged by the error's message and by its chain, whose second entry holds
 * the cause. Counting the folder's entries shows whether a save left a temporary file. One test at
 * the end covers pretty_string_array alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <regex>

#include "../../windlass/tests/support/file_size_limit.hpp"
#include "main/pretty_json.hpp"
#include "main/session.hpp"
#include "planted_files.hpp"
#include "platform/new_file.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The values are the access token, the client token, and the profile's id and name, in that order.
const Session kSession{"token-a", "client-b", {"8667ba71b85a4004af54457a9734eed7", "Steve"}};

class SessionFile : public ServicesTest {};

TEST_F(SessionFile, DataDirIsTheLocalFolderJoinedWithQuorvaleAndNotCreated) {
    auto dir = data_dir(config_);
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, root_ / "Quorvale");
    EXPECT_FALSE(fs::exists(*dir));
}

TEST_F(SessionFile, SavesTheExactWrittenFormAndReadsItBack) {
    ASSERT_TRUE(save_session(config_, kSession));
    // The whole text is compared, so the order of the keys, the two-space indent and the absence
    // of a final line break are all part of the format.
    EXPECT_EQ(read_file(session_file()),
              "{\n"
              "  \"accessToken\": \"token-a\",\n"
              "  \"clientToken\": \"client-b\",\n"
              "  \"selectedProfile\": {\n"
              "    \"id\": \"8667ba71b85a4004af54457a9734eed7\",\n"
              "    \"name\": \"Steve\"\n"
              "  }\n"
              "}");
    auto loaded = load_session(config_);
    ASSERT_TRUE(loaded) << loaded.error().one_line();
    EXPECT_EQ(*loaded, kSession);
}

TEST_F(SessionFile, EscapesOnlyWhatJsonNeedsAndKeepsUtf8) {
    Session session = kSession;
    session.selectedProfile.name = "Ёжик \"q\" \\ / \x01\t";
    ASSERT_TRUE(save_session(config_, session));
    std::string text = read_file(session_file());
    EXPECT_THAT(text, HasSubstr("\"name\": \"Ёжик \\\"q\\\" \\\\ / \\u0001\\t\"\n"));
    EXPECT_EQ(load_session(config_)->selectedProfile.name, session.selectedProfile.name);
}

TEST_F(SessionFile, IsPrivateAndReplacedWholeWithoutLeftovers) {
    ASSERT_TRUE(save_session(config_, kSession));
#ifndef _WIN32
    // Mode bits are POSIX's; on Windows the user's profile folders are private to the
    // user already and the file takes their access list.
    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(session_file().c_str(), &file), 0);
    ASSERT_EQ(::stat(data_folder().c_str(), &folder), 0);
    // The mask drops the file-type bits. What is left lets only the owner read and write the file,
    // and only the owner list, enter and change the folder.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
#endif

    Session other = kSession;
    other.accessToken = "token-c";
    ASSERT_TRUE(save_session(config_, other));
    EXPECT_EQ(load_session(config_)->accessToken, "token-c");
    // Two saves have run by now, so a single entry means that neither left its temporary file
    // beside the session.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data_folder()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(SessionFile, AFailedWriteLeavesThePreviousSession) {
#ifdef _WIN32
    GTEST_SKIP() << "a write broken off midway needs a file-size limit and a folder that "
                    "refuses new files by its mode, both POSIX-only";
#else
    ASSERT_TRUE(save_session(config_, kSession));
    Session other = kSession;
    other.accessToken = "token-c";
    // Run after each failed save. The old token must still load, the folder must hold nothing new,
    // and the error must not give away the token that was being saved. An ASSERT that fails here
    // leaves only the lambda, and the test goes on.
    auto expect_unchanged = [&](const std::expected<void, Error>& saved, const char* cause) {
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().message(), "cannot write " + session_file().string());
        ASSERT_EQ(saved.error().chain().size(), 2u);
        EXPECT_THAT(saved.error().chain()[1], HasSubstr(cause));
        EXPECT_THAT(saved.error().one_line(), Not(HasSubstr("token-c")));
        EXPECT_EQ(load_session(config_)->accessToken, "token-a");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data_folder()))
            ++entries;
        EXPECT_EQ(entries, 1u);
    };

    // The write breaks off midway.
    auto saved = windlass::test_support::with_file_size_limit(
        16, [&] { return save_session(config_, other); });
    // Error 27 is EFBIG, "File too large". The limit of 16 bytes is sure to cut the text: the
    // brace, the line break, the indent and the quoted first key alone take 1 + 1 + 2 + 13 = 17.
    expect_unchanged(saved, "(os error 27)");

    // The folder takes no new file (root ignores the permissions).
    if (::geteuid() != 0) {
        // The folder can still be listed and entered, so the old session stays readable and only
        // making a new file fails. The write permission comes back before the checks, so a failed
        // check cannot leave the folder locked.
        fs::permissions(data_folder(), fs::perms::owner_read | fs::perms::owner_exec);
        saved = save_session(config_, other);
        fs::permissions(data_folder(), fs::perms::owner_all);
        expect_unchanged(saved, "Permission denied");
    }
#endif
}

TEST_F(SessionFile, AWriteThatCannotReplaceTheFileLeavesNoTemporaryFile) {
    // A file cannot be renamed over a directory, so the new session can never take its place. The
    // one entry counted below is this directory itself.
    fs::create_directories(session_file() / "occupied");
    auto saved = save_session(config_, kSession);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "cannot write " + session_file().string());
    ASSERT_EQ(saved.error().chain().size(), 2u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data_folder()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST_F(SessionFile, ADataFolderThatCannotBeMadeGivesTheBareSystemError) {
    // A plain file has the folder's name, so the folder cannot be made. Unlike the other failed
    // saves, this one has no "cannot write" sentence around the system's error, hence a chain of
    // one entry.
    write_file(root_ / "Quorvale", "a file where the folder goes");
    auto saved = save_session(config_, kSession);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().chain().size(), 1u);
    EXPECT_THAT(saved.error().message(), HasSubstr("(os error "));
}

TEST_F(SessionFile, MissingFileIsNotSignedInNamingThePath) {
    auto loaded = load_session(config_);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message(),
              "not signed in; run `quorvale login <name>` (" + session_file().string() + ")");
    ASSERT_EQ(loaded.error().chain().size(), 2u);
    // Nothing has been saved in this test, so the folder is missing as well as the file. Windows
    // reports that with a different error, which the argument selects.
    EXPECT_EQ(loaded.error().chain()[1], missing_file_text(true));
}

TEST_F(SessionFile, ADirectoryInItsPlaceIsNotSignedInAndCannotBeRemoved) {
    fs::create_directories(session_file());
    auto loaded = load_session(config_);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().message(), HasSubstr("not signed in"));
    // Loading treats the directory like a missing session, but signing out must not: it reports a
    // failure instead of "Already signed out.", and the directory stays.
    auto removed = logout(config_);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "cannot remove " + session_file().string());
    EXPECT_TRUE(fs::is_directory(session_file()));
}

// Only a regular file of at most 1 MiB is read; anything else is refused before it can
// hang the program or exhaust its memory, as the file's absence is.
TEST_F(SessionFile, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    const std::string valid = session_json(kSession);
    for (Unusual what : plantable_unusual()) {
        SCOPED_TRACE(unusual_name(what));
        // Each kind starts without the folder, so that what the previous pass planted is not in
        // the way.
        fs::remove_all(data_folder());
        plant_unusual(what, session_file(), 1024 * 1024, valid);
        auto loaded = without_hanging_on(session_file(), [&] { return load_session(config_); });
        // The limit is inclusive: a file of exactly 1024 * 1024 = 1048576 bytes still loads, and
        // its content must come out as kSession.
        if (what == Unusual::AtLimit) {
            ASSERT_TRUE(loaded) << loaded.error().one_line();
            EXPECT_EQ(*loaded, kSession);
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message(),
                  "not signed in; run `quorvale login <name>` (" + session_file().string() + ")");
        ASSERT_EQ(loaded.error().chain().size(), 2u);
        // These two kinds are refused for their size, all other refused kinds for not being a
        // regular file. The message in front is the same for both and equals that of a missing
        // file.
        const bool too_large = what == Unusual::Sparse || what == Unusual::OverLimit;
        EXPECT_THAT(loaded.error().chain()[1],
                    HasSubstr(too_large ? "File too large" : "not a regular file"));
    }
}

// One text for the session file and whether it must load. For a refused text, `message` is looked
// for in the cause, not in the general sentence in front of it; valid cases never use it.
struct Reading {
    const char* what;
    const char* text;
    bool valid;
    const char* message = "";  // part of the reader's message
};

// The order of keys, unknown keys and white space around the object are free. A key that is
// missing, repeated or spelt in another case is refused, and so is an array that holds the right
// values in order. A skipped value must still be valid JSON: [1,] under the unknown key x spoils
// the whole file.
const Reading kReadings[] = {
    {"keys in another order",
     R"({"selectedProfile":{"name":"Steve","id":"x"},"clientToken":"c","accessToken":"a"})", true},
    {"additional keys of any value",
     " \t\r\n{\"accessToken\":\"a\",\"extra\":[{\"deep\":[[[{\"x\":null}]]]},1.5e3,true],"
     "\"clientToken\":\"c\",\"selectedProfile\":{\"id\":\"x\",\"name\":\"n\",\"skin\":{}}}\n",
     true},
    {"empty", "", false},
    {"byte-order mark",
     "\xEF\xBB\xBF{\"accessToken\":\"a\",\"clientToken\":\"c\",\"selectedProfile\":{\"id\":\"x\","
     "\"name\":\"n\"}}",
     false},
    {"text after the value",
     R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"x","name":"n"}} x)", false,
     "trailing characters"},
    {"null profile", R"({"accessToken":"a","clientToken":"c","selectedProfile":null})", false,
     "struct Profile"},
    {"numeric token",
     R"({"accessToken":1,"clientToken":"c","selectedProfile":{"id":"x","name":"n"}})", false},
    {"missing client token", R"({"accessToken":"a","selectedProfile":{"id":"x","name":"n"}})",
     false, "clientToken"},
    {"token twice",
     R"({"accessToken":"a","accessToken":"b","clientToken":"c","selectedProfile":{"id":"x","name":"n"}})",
     false, "accessToken"},
    {"array form", R"(["a","c",{"id":"x","name":"n"}])", false, "struct Session"},
    {"profile in array form",
     R"({"accessToken":"a","clientToken":"c","selectedProfile":["x","n"]})", false,
     "struct Profile"},
    {"name missing in the profile",
     R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"x"}})", false, "name"},
    {"invalid JSON in a skipped value",
     R"({"accessToken":"a","clientToken":"c","x":[1,],"selectedProfile":{"id":"x","name":"n"}})",
     false},
    {"a key differing in case",
     R"({"AccessToken":"a","clientToken":"c","selectedProfile":{"id":"x","name":"n"}})", false},
};

TEST_F(SessionFile, ReadingRules) {
    for (const auto& reading : kReadings) {
        SCOPED_TRACE(reading.what);
        write_file(session_file(), reading.text);
        auto loaded = load_session(config_);
        if (reading.valid) {
            EXPECT_TRUE(loaded) << loaded.error().one_line();
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message(), "the saved session is invalid");
        ASSERT_EQ(loaded.error().chain().size(), 2u);
        const std::string& cause = loaded.error().chain()[1];
        EXPECT_THAT(cause, HasSubstr(reading.message));
        // (GoogleTest's own regular expressions on Windows know no brackets.)
        EXPECT_TRUE(std::regex_match(cause, std::regex(".* at line [0-9]+ column [0-9]+")))
            << cause;
    }
}

TEST_F(SessionFile, ARewriteKeepsOnlyTheThreeKeys) {
    write_file(
        session_file(),
        R"({"extra":1,"accessToken":"a","clientToken":"c","selectedProfile":{"id":"x","name":"n","more":2}})");
    auto loaded = load_session(config_);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(save_session(config_, *loaded));
    // session_json of the loaded values has only the known keys, so this comparison also rules out
    // the nested key "more", which is not searched for by name.
    EXPECT_EQ(read_file(session_file()), session_json(*loaded));
    EXPECT_EQ(read_file(session_file()).find("extra"), std::string::npos);
}

TEST_F(SessionFile, LogoutDeletesAndSaysSo) {
    ASSERT_TRUE(save_session(config_, kSession));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(logout(config_));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Signed out.\n");
    EXPECT_FALSE(fs::exists(session_file()));

    ::testing::internal::CaptureStdout();
    // Signing out twice is no error: the second call succeeds too, and only its text differs.
    ASSERT_TRUE(logout(config_));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Already signed out.\n");
}

// A crash between the new file and its rename leaves the token beside the session: the next
// save and every sign-out remove it, but never the new file of a save still under way.
TEST_F(SessionFile, LeftoversOfACutOffSaveGoAtTheNextSaveAndAtSignOut) {
    const fs::path leftover = data_folder() / ".session.json.0123456789ab.tmp";
    // The signed-out pass shows that the cleaning does not depend on there being a session to
    // delete.
    for (bool signed_in : {true, false}) {
        SCOPED_TRACE(signed_in ? "signed in" : "signed out");
        fs::remove_all(data_folder());
        if (signed_in) {
            ASSERT_TRUE(save_session(config_, kSession));
        }
        write_file(leftover, session_json(kSession));
        // A replacement begun and not yet finished, as in a save under way. Its new file lies in
        // the same folder as `leftover`, so the sign-out has to tell the two apart and remove only
        // the abandoned one.
        auto live = windlass::platform::FileReplacement::begin(session_file(), ".tmp", true);
        ASSERT_TRUE(live);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(logout(config_));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  signed_in ? "Signed out.\n" : "Already signed out.\n");
        EXPECT_FALSE(fs::exists(leftover));
        EXPECT_TRUE(fs::exists(live->path()));
    }
    write_file(leftover, session_json(kSession));
    ASSERT_TRUE(save_session(config_, kSession));
    EXPECT_FALSE(fs::exists(leftover));
    // The single entry is the session just saved. The new files that `live` had in the two passes
    // are gone as well.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data_folder()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

// Signing out does not need to understand the file: one that load_session would refuse is still
// deleted and reported as a normal sign-out.
TEST_F(SessionFile, LogoutDeletesAnInvalidFileLikeAValidOne) {
    write_file(session_file(), "not json");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(logout(config_));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Signed out.\n");
}

TEST(PrettyJson, ArraysOfTexts) {
    EXPECT_EQ(pretty_string_array({}), "[]");
    // An empty list stays on one line, while other lists put each text on a line of its own,
    // indented by two spaces. The quote inside the second name must come out escaped.
    EXPECT_EQ(pretty_string_array({"a.jar", "b\"c.jar"}), "[\n  \"a.jar\",\n  \"b\\\"c.jar\"\n]");
}

}  // namespace
}  // namespace quorvale::testing
