// Requests that carry a secret (the password, the token pair, the bearer token) follow no
// redirect: a 3xx answer is an unusable answer, the host it names hears nothing, and
// nothing is saved. Requests without a secret still follow.

#include <functional>

#include "main/appearance.hpp"
#include "main/auth.hpp"
#include "main/textures.hpp"
#include "png_fixtures.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kAlexId = "1f0e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr std::string_view kPassword = "correct horse";

class SecretRedirects : public ServicesTest {
  protected:
    // Signs "alex" in at the server itself, so that a live token pair is saved.
    Session alex_signed_in() {
        server().control("account",
                         "{\"username\":\"alex\",\"password\":\"correct horse\","
                         "\"id\":\"" +
                             std::string(kAlexId) + "\",\"name\":\"Alex\"}");
        ::testing::internal::CaptureStdout();
        auto done = login(config_, "alex", std::string(kPassword));
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(done) << (done ? "" : done.error().one_line());
        auto session = load_session(config_);
        return session ? *session : Session{};
    }
    std::string texture_path() const {
        return "/authlib-injector/api/user/profile/" + std::string(kAlexId) + "/skin";
    }
    fs::path skin_file() {
        fs::path path = root_ / "skin.png";
        write_file(path, make_png(64, 64));
        return path;
    }
};

TEST_F(SecretRedirects, AreUnusableAnswersThatReachNoOtherHostAndSaveNothing) {
    struct Case {
        const char* name;
        std::string path;  // the request's path at the server, redirected to the other host
        std::function<std::optional<Error>()> run;
        std::string sentence;
        bool texture_change;  // refreshes (and saves) first, then sends the change
    };
    auto error_of = [](const auto& result) -> std::optional<Error> {
        if (result) return std::nullopt;
        return result.error();
    };
    const std::vector<Case> cases = {
        {"sign-in", "/auth/authenticate",
         [&] { return error_of(login(config_, "alex", std::string(kPassword))); },
         "invalid authentication response", false},
        {"refresh", "/auth/refresh",
         [&] { return error_of(refresh_session(config_, *load_session(config_))); },
         "invalid session refresh response", false},
        {"upload", texture_path(),
         [&] {
             return error_of(
                 upload_texture(config_, skin_file(), TextureKind::Skin, std::string("slim")));
         },
         "Quorvale rejected the texture", true},
        {"removal", texture_path(),
         [&] { return error_of(delete_texture(config_, TextureKind::Skin)); },
         "Quorvale rejected the request", true},
    };
    for (const Case& c : cases) {
        for (int status : {301, 302, 307, 308}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(status));
            server().reset();
            Session before = alex_signed_in();
            const std::string saved = read_file(session_file());
            const std::size_t sent_before = requests_to(c.path).size();
            server().redirect(c.path, server().other_base_url() + c.path, status);

            ::testing::internal::CaptureStdout();
            std::optional<Error> error = c.run();
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            ASSERT_TRUE(error) << "the redirect was taken as success";
            EXPECT_EQ(error->message(), c.sentence);
            EXPECT_THAT(error->one_line(), HasSubstr("HTTP status " + std::to_string(status)));
            EXPECT_THAT(error->one_line(), Not(HasSubstr(std::string(kPassword))));
            EXPECT_THAT(error->one_line(), Not(HasSubstr(before.accessToken)));

            // The other host heard nothing: neither the password, nor a token, nor a file.
            EXPECT_TRUE(requests_to_other_host().empty()) << requests_to_other_host()[0].dump();
            EXPECT_EQ(requests_to(c.path).size(), sent_before + 1);
            if (c.texture_change) {
                // The refresh before the change is the server's own answer; no reload
                // follows a change that was not made.
                auto now = load_session(config_);
                ASSERT_TRUE(now);
                EXPECT_NE(now->accessToken, before.accessToken);
                EXPECT_EQ(requests_to("/auth/refresh").size(), 1u);
                EXPECT_TRUE(
                    requests_to("/session/session/minecraft/profile/" + std::string(kAlexId))
                        .empty());
            } else {
                EXPECT_EQ(read_file(session_file()), saved);
            }
        }
    }
    // Signed out, a redirected sign-in leaves no session behind.
    server().reset();
    fs::remove(session_file());
    server().control("account", "{\"username\":\"alex\",\"password\":\"correct horse\",\"id\":\"" +
                                    std::string(kAlexId) + "\",\"name\":\"Alex\"}");
    server().redirect("/auth/authenticate", server().other_base_url() + "/auth/authenticate", 307);
    EXPECT_FALSE(login(config_, "alex", std::string(kPassword)));
    EXPECT_FALSE(fs::exists(session_file()));
    EXPECT_TRUE(requests_to_other_host().empty());
}

TEST_F(SecretRedirects, TextureImagesStillFollowToAnotherHost) {
    server().control("texture", "{\"name\":\"s.png\",\"body_b64\":\"" +
                                    test_support::base64(make_png(64, 32)) + "\"}");
    server().redirect("/textures/moved.png", server().other_base_url() + "/textures/s.png", 307);
    auto image = fetch_texture_image(config_, server().base_url() + "/textures/moved.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 32u);
    auto other = requests_to_other_host();
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0]["path"], "/textures/s.png");
}

}  // namespace
}  // namespace quorvale::testing
