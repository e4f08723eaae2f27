#include "main/auth.hpp"

#include <regex>

#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Auth : public ServicesTest {
  protected:
    // Runs `login`, giving what it printed.
    std::expected<void, Error> login_capturing(const std::string& name, const std::string& password,
                                               std::string& printed) {
        ::testing::internal::CaptureStdout();
        auto result = login(config_, name, password);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }
    // Gives steve's profile this name, `json_text` as it stands in a JSON string.
    void name_steve(std::string_view json_text) {
        server().control("account", R"({"username":"steve","password":"secret",)"
                                    R"("id":"0123456789abcdef0123456789abcdef","name":")" +
                                        std::string(json_text) + "\"}");
    }
};

TEST_F(Auth, SignInSendsTheCompactRequestAndSavesTheAnswer) {
    std::string printed;
    auto done = login_capturing("steve", "secret", printed);
    ASSERT_TRUE(done) << done.error().one_line();
    EXPECT_EQ(printed, "Signed in as Steve.\n");

    auto requests = requests_to("/auth/authenticate");
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"]["user-agent"], "QuorvaleLauncher/0.3.1");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    // There is no access token yet at sign-in, so none may be sent.
    EXPECT_FALSE(request["headers"].contains("authorization"));
    std::string body = test_support::unbase64(std::string(request["body_b64"]));
    auto decoded = nlohmann::json::parse(body);
    // None of the values sent here holds a space or newline, so finding one would mean the
    // serializer had added layout.
    EXPECT_EQ(body.find_first_of(" \n"), std::string::npos);
    std::string token = decoded["clientToken"];
    // The client token must be a lower-case version 4 UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        token, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // nlohmann::json sorts object keys, so dump() gives alphabetical order whatever order was
    // sent. This checks the set of keys and their values; the order on the wire is checked on the
    // builders themselves in the next test.
    EXPECT_EQ(decoded.dump(),
              "{\"agent\":{\"name\":\"Minecraft\",\"version\":1},"
              "\"clientToken\":\"" +
                  token +
                  "\",\"password\":\"secret\",\"requestUser\":false,"
                  "\"username\":\"steve\"}");

    // Reads the session back from disk, which shows that the token sent is also the one kept.
    auto session = load_session(config_);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->clientToken, token);
    EXPECT_EQ(session->selectedProfile.name, "Steve");
    EXPECT_EQ(session->selectedProfile.id, "8667ba71b85a4004af54457a9734eed7");
}

TEST_F(Auth, RequestBodiesAreCompactInTheirKeyOrder) {
    // The builder neither trims nor validates: an empty name and the spaces around the password go
    // out as given. Refusing an empty password is therefore up to login().
    EXPECT_EQ(authenticate_request_json("", " p w ", "c"),
              "{\"agent\":{\"name\":\"Minecraft\",\"version\":1},\"username\":\"\","
              "\"password\":\" p w \",\"clientToken\":\"c\",\"requestUser\":false}");
    // The quote inside the access token has to be escaped, so a" becomes a\" in the JSON text. The
    // inner pair fills the profile's id first, then its name.
    EXPECT_EQ(refresh_request_json({"a\"", "c", {"i", "n"}}),
              "{\"accessToken\":\"a\\\"\",\"clientToken\":\"c\",\"selectedProfile\":"
              "{\"id\":\"i\",\"name\":\"n\"},\"requestUser\":false}");
}

TEST_F(Auth, TwoSignInsSendDifferentClientTokens) {
    std::string printed;
    ASSERT_TRUE(login_capturing("steve", "secret", printed));
    ASSERT_TRUE(login_capturing("steve", "secret", printed));
    auto requests = requests_to("/auth/authenticate");
    ASSERT_EQ(requests.size(), 2u);
    // Both sign-ins use the same name and password, so the bodies can differ only through the
    // client token, which must be made afresh each time.
    EXPECT_NE(requests[0]["body_b64"], requests[1]["body_b64"]);
}

TEST_F(Auth, TheServersClientTokenIsTheOneSaved) {
    // Makes the server answer with a client token of its own instead of repeating the one it was
    // sent.
    server().control("config", R"({"new_client_token":true})");
    auto session = signed_in();
    auto requests = requests_to("/auth/authenticate");
    ASSERT_EQ(requests.size(), 1u);
    std::string body = requests[0]["body_b64"];
    EXPECT_EQ(body.find(test_support::base64(session.clientToken)), std::string::npos);
    auto refreshed = refresh_session(config_, session);
    ASSERT_TRUE(refreshed) << refreshed.error().one_line();
    EXPECT_NE(refreshed->clientToken, session.clientToken);
    // The session returned and the one on disk must be equal, or the next run would refresh with
    // stale tokens.
    EXPECT_EQ(*load_session(config_), *refreshed);
}

TEST_F(Auth, EmptyPasswordFailsBeforeAnyRequest) {
    std::string printed;
    auto done = login_capturing("steve", "", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().one_line(), "password cannot be empty");
    // Looks at the whole log rather than one path, so no request of any kind may have gone out.
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(printed, "");
}

TEST_F(Auth, RefusedSignInNamesTheStatusAndKeepsTheFile) {
    // Not a valid session, just a marker: it survives only if a refused sign-in leaves the file
    // alone.
    write_file(session_file(), "previous");
    for (int status : {401, 403}) {
        SCOPED_TRACE(status);
        server().control("config", "{\"wrong_password_status\":" + std::to_string(status) + "}");
        std::string printed;
        auto done = login_capturing("steve", "wrong password", printed);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), "Quorvale rejected the login");
        EXPECT_THAT(done.error().one_line(), HasSubstr(std::to_string(status)));
        EXPECT_THAT(done.error().one_line(), Not(HasSubstr("wrong password")));
        // one_line() joins the summary and its cause with a colon, and the cause gives the status
        // and the full address. The password typed for this attempt appears in neither.
        EXPECT_EQ(done.error().one_line(), "Quorvale rejected the login: HTTP status " +
                                               std::to_string(status) + " for " +
                                               config_.server_url + "/auth/authenticate");
        EXPECT_EQ(read_file(session_file()), "previous");
        EXPECT_EQ(printed, "");
    }
}

TEST_F(Auth, InvalidAnswersAreInvalidAuthenticationResponses) {
    // In order: the profile is missing, the text is not JSON, a complete answer is followed by a
    // stray array, and the body is empty. All come with status 200, so only reading the body can
    // fail.
    const char* bodies[] = {
        R"({"accessToken":"a","clientToken":"c"})",
        "not json",
        R"({"accessToken":"a","clientToken":"c","selectedProfile":{"id":"x","name":"n"}} [])",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        server().answer("/auth/authenticate", 200, body);
        std::string printed;
        auto done = login_capturing("steve", "secret", printed);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), "invalid authentication response");
        // Two links: the summary and the one cause beneath it.
        EXPECT_EQ(done.error().chain().size(), 2u);
        EXPECT_FALSE(fs::exists(session_file()));
    }
}

TEST_F(Auth, AnUnreachableServerAndASlowOne) {
    config_.server_url = "https://127.0.0.1:1";
    std::string printed;
    auto done = login_capturing("steve", "secret", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "cannot reach Quorvale authentication");

    // A redirect is not followed, wherever it leads: the answer is unusable.
    config_ = test_config();
    server().redirect("/auth/authenticate", "https://127.0.0.1:1/auth/authenticate");
    done = login_capturing("steve", "secret", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "invalid authentication response");

    config_.timeout = std::chrono::seconds(1);
    server().route(R"({"path":"/auth/authenticate","delay":4,"body":"{}"})");
    done = login_capturing("steve", "secret", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "cannot reach Quorvale authentication");
    EXPECT_THAT(done.error().one_line(), Not(HasSubstr("secret")));
}

TEST_F(Auth, ABodyThatStallsIsAnInvalidResponse) {
    config_.timeout = std::chrono::seconds(1);
    // Here the answer begins and then stalls for 4 seconds, past the 1 second timeout. Because the
    // server was reached, the failure counts as an invalid response, unlike the delayed answer in
    // the previous test.
    server().route(
        R"({"path":"/auth/authenticate","body":"{\"accessToken\":\"a\",\"clientToken\":\"c\"}",)"
        R"("stall_after":5,"stall_seconds":4})");
    std::string printed;
    auto done = login_capturing("steve", "secret", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "invalid authentication response");
}

TEST_F(Auth, AServerTheClientDoesNotTrustIsUnreachable) {
#ifdef _WIN32
    if (windlass::test_support::under_wine()) {
        GTEST_SKIP() << "Wine's Schannel leaves the check of a server certificate that the "
                        "system's store should vouch for undone, so the untrusted test server "
                        "is reached there; Windows refuses it";
    }
#endif
    config_.extra_ca_file.reset();
    std::string printed;
    auto done = login_capturing("steve", "secret", printed);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message(), "cannot reach Quorvale authentication");
    EXPECT_TRUE(requests_to("/auth/authenticate").empty());
}

// Names that would drive a terminal: C0 controls (line breaks and tabs too), DEL and C1.
const char* const kControlNames[] = {
    "\\u001b]0;pwned\\u0007Steve",
    "Ste\\u001b[2Jve",
    "Steve\\nSigned in as Notch",
    "Steve\\r",
    "tab\\tbed",
    "\\u0000",
    "del\\u007f",
    "csi\\u009b2J",
    "nel\\u0085",
};

TEST_F(Auth, ANameWithAControlCharacterIsAnInvalidSignInAnswerAndNothingIsSaved) {
    for (bool saved_before : {false, true}) {
        for (const char* name : kControlNames) {
            SCOPED_TRACE(std::string(name) + (saved_before ? ", over a session" : ""));
            server().reset();
            if (saved_before) write_file(session_file(), "previous");
            name_steve(name);
            std::string printed;
            auto done = login_capturing("steve", "secret", printed);
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().one_line(),
                      "invalid authentication response: the profile name holds a control "
                      "character");
            EXPECT_EQ(printed, "");
            if (saved_before) {
                EXPECT_EQ(read_file(session_file()), "previous");
            } else {
                EXPECT_FALSE(fs::exists(session_file()));
            }
            fs::remove(session_file());
        }
    }
}

TEST_F(Auth, ANameWithAControlCharacterIsAnInvalidRefreshAnswerAndTheFileStays) {
    for (const char* name : kControlNames) {
        SCOPED_TRACE(name);
        server().reset();
        auto session = signed_in();
        const std::string before = read_file(session_file());
        name_steve(name);
        auto refreshed = refresh_session(config_, session);
        ASSERT_FALSE(refreshed);
        EXPECT_EQ(refreshed.error().one_line(),
                  "invalid session refresh response: the profile name holds a control character");
        EXPECT_EQ(read_file(session_file()), before);
    }
}

TEST_F(Auth, NamesWithoutControlCharactersAreTaken) {
    for (const char* name :
         {"Стив", "a b", "\\u00a0nbsp", "emoji \\ud83d\\ude00", "--accessToken"}) {
        SCOPED_TRACE(name);
        server().reset();
        name_steve(name);
        auto session = signed_in();
        EXPECT_TRUE(refresh_session(config_, session));
    }
}

// The id goes into the paths of requests that carry the bearer token: only a UUID's text is
// an id, in any of its forms, and it is kept byte for byte as sent.
TEST_F(Auth, AnIdThatIsNoUuidIsAnInvalidAnswerAndAUuidIsKeptAsSent) {
    const auto id_steve = [&](std::string_view json_text) {
        server().control("account", R"({"username":"steve","password":"secret","id":")" +
                                        std::string(json_text) + R"(","name":"Steve"})");
    };
    for (const char* id :
         {"../../../auth/x", "0123456789abcdef0123456789abcde/", "0123456789abcdef?unsigned=false",
          "0123456789abcdef0123456789abcde#", "0123456789abcdef%2F456789abcdef",
          " 0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef\\n",
          "0123456789abcdef\\u001b[2J", ""}) {
        SCOPED_TRACE(id);
        server().reset();
        fs::remove(session_file());
        id_steve(id);
        std::string printed;
        auto done = login_capturing("steve", "secret", printed);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().one_line(),
                  "invalid authentication response: the profile id is not a UUID");
        EXPECT_FALSE(fs::exists(session_file()));

        id_steve("0123456789abcdef0123456789abcdef");
        auto session = signed_in();
        const std::string before = read_file(session_file());
        id_steve(id);
        auto refreshed = refresh_session(config_, session);
        ASSERT_FALSE(refreshed);
        EXPECT_EQ(refreshed.error().one_line(),
                  "invalid session refresh response: the profile id is not a UUID");
        EXPECT_EQ(read_file(session_file()), before);
    }
    for (const char* id :
         {"0123456789ABCDEF0123456789abcdef", "01234567-89ab-cdef-0123-456789abcdef",
          "{01234567-89AB-CDEF-0123-456789ABCDEF}",
          "urn:uuid:01234567-89ab-cdef-0123-456789abcdef"}) {
        SCOPED_TRACE(id);
        server().reset();
        id_steve(id);
        auto session = signed_in();
        EXPECT_EQ(session.selectedProfile.id, id);
        auto refreshed = refresh_session(config_, session);
        ASSERT_TRUE(refreshed) << refreshed.error().one_line();
        EXPECT_EQ(refreshed->selectedProfile.id, id);
        EXPECT_EQ(load_session(config_)->selectedProfile.id, id);
    }
}

TEST_F(Auth, RefreshReplacesEveryFieldAndSaves) {
    auto session = signed_in();
    // Changes the account's id and display name while keeping its login name, so the refresh has
    // new profile values to bring back.
    server().control(
        "account",
        R"({"username":"steve","password":"secret","id":"0123456789abcdef0123456789abcdef","name":"Renamed"})");
    auto refreshed = refresh_session(config_, session);
    ASSERT_TRUE(refreshed) << refreshed.error().one_line();
    EXPECT_NE(refreshed->accessToken, session.accessToken);
    EXPECT_EQ(refreshed->selectedProfile.name, "Renamed");
    EXPECT_EQ(refreshed->selectedProfile.id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(*load_session(config_), *refreshed);
    auto requests = requests_to("/auth/refresh");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    // Both sides encode a whole body, so equal base64 means the request matched the builder's text
    // byte for byte, old tokens included.
    EXPECT_EQ(requests[0]["body_b64"], test_support::base64(refresh_request_json(session)));
}

TEST_F(Auth, AnExpiredSessionOrAServerErrorIsExpiredAndTheFileStays) {
    auto session = signed_in();
    std::string before = read_file(session_file());
    server().control("expire");
    auto refreshed = refresh_session(config_, session);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message(),
              "the saved session expired; run `quorvale login <name>` again");
    EXPECT_THAT(refreshed.error().one_line(), HasSubstr("403"));
    EXPECT_THAT(refreshed.error().one_line(), Not(HasSubstr(session.accessToken)));
    // A failed refresh must leave the saved session exactly as it was.
    EXPECT_EQ(read_file(session_file()), before);

    // A server error gets the same advice as an expired session; the status in the cause is what
    // tells the two apart.
    server().answer("/auth/refresh", 500, "{}");
    refreshed = refresh_session(config_, session);
    ASSERT_FALSE(refreshed);
    EXPECT_THAT(refreshed.error().one_line(), HasSubstr("expired"));
    EXPECT_THAT(refreshed.error().one_line(), HasSubstr("500"));
}

TEST_F(Auth, AnInvalidRefreshAnswer) {
    auto session = signed_in();
    // The client token is null and the profile is absent. With status 200 this is reported as a
    // bad answer, not as an expired session.
    server().answer("/auth/refresh", 200, R"({"accessToken":"a","clientToken":null})");
    auto refreshed = refresh_session(config_, session);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message(), "invalid session refresh response");
}

TEST_F(Auth, ARefreshThatCannotBeSavedIsNotReturned) {
    auto session = signed_in();
    fs::remove(session_file());
    // Turns the session path into a directory with something in it, so that it can neither be
    // opened for writing nor replaced by a file. The refresh is answered, but the caller gets the
    // write error instead of a session that exists only in memory.
    fs::create_directories(session_file() / "occupied");
    auto refreshed = refresh_session(config_, session);
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().message(), "cannot write " + session_file().string());
}

}  // namespace
}  // namespace quorvale::testing
