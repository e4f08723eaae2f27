// The one-line form of every error the account services return, as the window shows it:
// the sentences joined with ": ", the status code where there is one, and never a secret.

#include <functional>

#include "main/agent.hpp"
#include "main/appearance.hpp"
#include "main/auth.hpp"
#include "main/textures.hpp"
#include "png_fixtures.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The canned answers and expected URLs below embed this id, so it has to equal the id in the
// session that signing in as "steve" saves. With another id the answers would be set on paths the
// launcher does not request.
constexpr std::string_view kSteveId = "8667ba71b85a4004af54457a9734eed7";

class OneLineForms : public ServicesTest {
  protected:
    // Runs one operation that must fail and returns its error as a single line, having first
    // checked the line for the two secrets a test can leak: the password and the access token.
    std::string one_line_of(const std::function<std::optional<Error>()>& run) {
        ::testing::internal::CaptureStdout();
        // Standard output is captured around the call, so what the operation prints does not mix
        // with the test's report. GoogleTest allows one capture at a time, so each one has to be
        // ended before the next call starts another.
        auto error = run();
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(error.has_value());
        // An empty optional must not be dereferenced. The empty text returned here also makes the
        // caller's comparison fail.
        if (!error) return {};
        // The word is the password that signed_in() and several cases below send.
        EXPECT_THAT(error->one_line(), Not(HasSubstr("secret")));
        // The session is read after the operation has run, so the token compared is the one now on
        // disk. Where no valid session is saved, this check is skipped.
        if (auto session = load_session(config_)) {
            EXPECT_THAT(error->one_line(), Not(HasSubstr(session->accessToken)));
        }
        return error->one_line();
    }
    // Drops the value type of a result, so that operations returning different types all fit the
    // one callable type that one_line_of() takes.
    template <class T>
    static std::optional<Error> error_of(const std::expected<T, Error>& result) {
        if (result) return std::nullopt;
        return result.error();
    }
    // Each call overwrites the same upload.png, so a returned path is good until the next call.
    // The name ends in .png whatever the bytes are, which leaves the content as the reason for a
    // refusal.
    fs::path file(std::string_view bytes) {
        fs::path path = root_ / "upload.png";
        write_file(path, bytes);
        return path;
    }
    std::string texture_url(std::string_view kind) const {
        return server().base_url() + "/authlib-injector/api/user/profile/" + std::string(kSteveId) +
               "/" + std::string(kind);
    }
};

TEST_F(OneLineForms, SessionAndSignIn) {
    const std::string path = session_file().string();
    EXPECT_EQ(
        one_line_of([&] { return error_of(load_session(config_)); }),
        "not signed in; run `quorvale login <name>` (" + path + "): " + missing_file_text(true));
    write_file(session_file(), "{}");
    EXPECT_EQ(one_line_of([&] { return error_of(load_session(config_)); }),
              "the saved session is invalid: missing field `accessToken` at line 1 column 2");
    EXPECT_EQ(one_line_of([&] { return error_of(login(config_, "steve", "")); }),
              "password cannot be empty");
    EXPECT_EQ(one_line_of([&] { return error_of(login(config_, "steve", "not-it")); }),
              "Quorvale rejected the login: HTTP status 401 for " + server().base_url() +
                  "/auth/authenticate");
    server().answer("/auth/authenticate", 200, "[]");
    EXPECT_THAT(one_line_of([&] { return error_of(login(config_, "steve", "secret")); }),
                StartsWith("invalid authentication response: invalid type: sequence, expected "
                           "struct AuthResponse at line 1 column "));
    server().redirect("/auth/authenticate", server().other_base_url() + "/auth/authenticate", 307);
    EXPECT_EQ(one_line_of([&] { return error_of(login(config_, "steve", "secret")); }),
              "invalid authentication response: HTTP status 307 for " + server().base_url() +
                  "/auth/authenticate, a redirect, which a request carrying credentials does not "
                  "follow");
    // A 3xx with no place to go is no redirect: the status, and that it is no answer.
    for (int status : {300, 304, 399}) {
        server().answer("/auth/authenticate", status, "");
        EXPECT_EQ(one_line_of([&] { return error_of(login(config_, "steve", "secret")); }),
                  fmt::format("invalid authentication response: HTTP status {} for {}/auth/"
                              "authenticate, which is not an answer this request accepts",
                              status, server().base_url()));
    }
    server().answer("/auth/authenticate", 200,
                    R"({"accessToken":"a","clientToken":"c",)"
                    R"("selectedProfile":{"id":"i","name":"\u001b[2J"}})");
    EXPECT_EQ(one_line_of([&] { return error_of(login(config_, "steve", "secret")); }),
              "invalid authentication response: the profile name holds a control character");
    Config unreachable = config_;
    unreachable.server_url = "https://127.0.0.1:1";
    EXPECT_THAT(one_line_of([&] { return error_of(login(unreachable, "steve", "secret")); }),
                StartsWith("cannot reach Quorvale authentication: error sending request for "
                           "https://127.0.0.1:1/auth/authenticate: "));
}

TEST_F(OneLineForms, RefreshAppearanceAndTextures) {
    Session session = signed_in();
    server().answer("/auth/refresh", 403, "{}");
    EXPECT_EQ(one_line_of([&] { return error_of(refresh_session(config_, session)); }),
              "the saved session expired; run `quorvale login <name>` again: HTTP status 403 for " +
                  server().base_url() + "/auth/refresh");
    server().reset();
    session = signed_in();
    server().answer("/auth/refresh", 200, "{");
    EXPECT_THAT(one_line_of([&] { return error_of(refresh_session(config_, session)); }),
                StartsWith("invalid session refresh response: "));

    server().reset();
    signed_in();
    const std::string profile = "/session/session/minecraft/profile/" + std::string(kSteveId);
    server().answer(profile, 404, "");
    EXPECT_EQ(
        one_line_of([&] { return error_of(load_appearance(config_)); }),
        "cannot load the player appearance: HTTP status 404 for " + server().base_url() + profile);

    server().reset();
    signed_in();
    server().control("profile",
                     "{\"id\":\"" + std::string(kSteveId) + "\",\"textures_value\":\"e30\"}");
    EXPECT_EQ(one_line_of([&] { return error_of(load_appearance(config_)); }),
              "invalid textures property: invalid length 3, not a multiple of four");
    server().control("profile",
                     "{\"id\":\"" + std::string(kSteveId) + "\",\"textures_value\":\"e30=\"}");
    EXPECT_EQ(one_line_of([&] { return error_of(load_appearance(config_)); }),
              "invalid textures metadata: missing field `textures` at line 1 column 2");
    server().control("profile",
                     "{\"id\":\"" + std::string(kSteveId) +
                         "\",\"document\":\"{\\\"id\\\":\\\"x\\\",\\\"name\\\":\\\"n\\\","
                         "\\\"properties\\\":[]}\"}");
    EXPECT_EQ(one_line_of([&] { return error_of(load_appearance(config_)); }),
              "the signed-in profile has an invalid UUID: invalid length: expected 32, 36, 38 or "
              "45 characters, found 1");

    server().reset();
    signed_in();
    EXPECT_EQ(
        one_line_of([&] {
            return error_of(upload_texture(config_, file(make_png(64, 48)), TextureKind::Skin, {}));
        }),
        "skin must be a 64x64 or legacy 64x32 PNG");
    EXPECT_EQ(one_line_of([&] {
                  return error_of(upload_texture(
                      config_, file(std::string(kMaxUploadBytes + 1, 'x')), TextureKind::Cape, {}));
              }),
              "Cape PNG is larger than 8 MiB");
    EXPECT_THAT(
        one_line_of([&] {
            return error_of(upload_texture(config_, file(make_jpeg_like()), TextureKind::Skin, {}));
        }),
        StartsWith("Skin must be a valid PNG: PNG decoder: "));
    EXPECT_EQ(
        one_line_of([&] {
            return error_of(upload_texture(config_, root_ / "none.png", TextureKind::Skin, {}));
        }),
        "cannot read " + (root_ / "none.png").string() + ": " + missing_file_text());
    server().answer("/authlib-injector/api/user/profile/" + std::string(kSteveId) + "/skin", 400,
                    "");
    EXPECT_EQ(
        one_line_of([&] {
            return error_of(upload_texture(config_, file(make_png(64, 64)), TextureKind::Skin, {}));
        }),
        "Quorvale rejected the texture: HTTP status 400 for " + texture_url("skin"));
    EXPECT_EQ(one_line_of([&] { return error_of(delete_texture(config_, TextureKind::Skin)); }),
              "Quorvale rejected the request: HTTP status 400 for " + texture_url("skin"));
    server().redirect("/authlib-injector/api/user/profile/" + std::string(kSteveId) + "/skin",
                      server().other_base_url() + "/elsewhere", 308);
    EXPECT_EQ(one_line_of([&] { return error_of(delete_texture(config_, TextureKind::Skin)); }),
              "Quorvale rejected the request: HTTP status 308 for " + texture_url("skin") +
                  ", a redirect, which a request carrying credentials does not follow");
}

TEST_F(OneLineForms, Agent) {
    // test_config() sets neither the agent's size nor its digest, and without them ensure_agent()
    // refuses.
    EXPECT_EQ(one_line_of([&] { return error_of(ensure_agent(config_)); }),
              "this build has no authentication agent digest (QUORVALE_AGENT_SIZE and "
              "QUORVALE_AGENT_SHA256 were not set), so the agent cannot be checked and is not "
              "used");
    // The size equals the three bytes of "abc" served further down, so in that case the digest is
    // what does not match.
    config_.agent_size = 3;
    config_.agent_sha256 = std::string(64, '0');
    server().answer("/releases/v2.6.6/Loki-2.6.6.jar", 404, "");
    EXPECT_EQ(
        one_line_of([&] { return error_of(ensure_agent(config_)); }),
        "authentication agent download was rejected: HTTP status 404 for " + config_.agent_url);
    server().answer("/releases/v2.6.6/Loki-2.6.6.jar", 200, "abc");
    EXPECT_EQ(one_line_of([&] { return error_of(ensure_agent(config_)); }),
              "authentication agent integrity check failed");
    // The size and digest stay set from above; otherwise the missing-digest error would come back
    // instead of the connection error.
    config_.agent_url = "https://127.0.0.1:1/Loki-2.6.6.jar";
    EXPECT_THAT(one_line_of([&] { return error_of(ensure_agent(config_)); }),
                StartsWith("cannot download the Quorvale authentication agent: error sending "
                           "request for https://127.0.0.1:1/Loki-2.6.6.jar: "));
}

}  // namespace
}  // namespace quorvale::testing
