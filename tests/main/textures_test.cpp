/*
 * Drives upload_texture and delete_texture against the local test server and checks both what they
 * return and what the server logged. A change runs in a fixed order: load the saved session,
 * refresh and save it, read and check the file, send the request, then load the appearance again.
 * The tests stop that chain at different points and use the error, the request log and the saved
 * token to show how far it got. Since a change replaces the token, expected bearer values are read
 * from the saved session after the call, not before it.
 */
#include "main/textures.hpp"

#include "png_fixtures.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using test_support::unbase64;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kSteveId = "8667ba71b85a4004af54457a9734eed7";

// Signs in before each test and keeps that first session in before_, so a test can tell whether a
// change has replaced the token on disk.
class TextureChanges : public ServicesTest {
  protected:
    void SetUp() override {
        // An override hides the base SetUp, so it has to be called here, before signing in.
        ServicesTest::SetUp();
        before_ = signed_in();
    }
    fs::path file(std::string_view name, std::string_view bytes) {
        fs::path path = root_ / "files" / name;
        write_file(path, bytes);
        return path;
    }
    // The path is the same for upload and removal; only the method differs, so
    // requests_to(endpoint(kind)) returns both, in the order logged.
    std::string endpoint(std::string_view kind) const {
        return "/authlib-injector/api/user/profile/" + std::string(kSteveId) + "/" +
               std::string(kind);
    }
    // The session was refreshed and saved: its token is no longer the one signed in with.
    void expect_refreshed() {
        // Read from disk, so this covers the saving as well as the refresh. A failed ASSERT_TRUE
        // leaves only this helper, not the test that called it.
        auto now = load_session(config_);
        ASSERT_TRUE(now);
        EXPECT_NE(now->accessToken, before_.accessToken);
    }
    Session before_;
};

TEST_F(TextureChanges, SkinUploadSendsTheFileAndModelPartsAndReloads) {
    const std::string png = make_png(64, 64);
    for (const char* model : {"classic", "slim"}) {
        SCOPED_TRACE(model);
        // The reset empties the request log, so the second model also expects exactly one request.
        server().reset();
        signed_in();
        auto appearance = upload_texture(config_, file("my skin.png", png), TextureKind::Skin,
                                         std::string(model));
        ASSERT_TRUE(appearance) << appearance.error().one_line();
        auto requests = requests_to(endpoint("skin"));
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request["method"], "PUT");
        // Loaded after the upload: the request carried the refreshed token, which the session from
        // signing in doesn't hold.
        auto session = load_session(config_);
        EXPECT_EQ(request["headers"]["authorization"], "Bearer " + session->accessToken);
        EXPECT_THAT(std::string(request["headers"]["content-type"]),
                    HasSubstr("multipart/form-data; boundary="));
        const auto& parts = request["parts"];
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0]["name"], "file");
        EXPECT_EQ(parts[0]["filename"], "my skin.png");
        EXPECT_EQ(parts[0]["content_type"], "image/png");
        EXPECT_EQ(unbase64(std::string(parts[0]["data_b64"])), png);
        EXPECT_EQ(parts[1]["name"], "model");
        EXPECT_TRUE(parts[1]["filename"].is_null());
        // The classic model travels as an empty part, "slim" as its own name. The std::string
        // makes == compare text instead of pointers.
        EXPECT_EQ(unbase64(std::string(parts[1]["data_b64"])),
                  std::string(model) == "classic" ? "" : model);
        // The reload shows what the server now holds.
        EXPECT_EQ(appearance->model, model);
        ASSERT_TRUE(appearance->skin_url);
        auto loaded = load_appearance_images(config_, appearance);
        ASSERT_TRUE(loaded && loaded->skin);
        EXPECT_EQ(loaded->skin->height, 64u);
    }
}

TEST_F(TextureChanges, CapesOfAnySizeAndLegacySkinsPass) {
    // 22x17 fits no skin layout, yet passes as a cape. No model is given, and the form then holds
    // the file part alone.
    auto cape = upload_texture(config_, file("cape.png", make_png(22, 17)), TextureKind::Cape, {});
    ASSERT_TRUE(cape) << cape.error().one_line();
    EXPECT_TRUE(cape->cape_url);
    auto requests = requests_to(endpoint("cape"));
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0]["parts"].size(), 1u);
    EXPECT_TRUE(
        upload_texture(config_, file("big-cape.png", make_png(512, 256)), TextureKind::Cape, {}));
    EXPECT_TRUE(upload_texture(config_, file("legacy.png", make_png(64, 32)), TextureKind::Skin,
                               std::string("classic")));
}

TEST_F(TextureChanges, AFileNameThatIsNotUnicodeBecomesTexturePng) {
#ifdef _WIN32
    // Windows names are UTF-16: a lone surrogate is what is not Unicode there.
    EXPECT_EQ(upload_file_name(fs::path(L"/x/skin\xd800.png")), "texture.png");
    // The u8 literal gives the path UTF-8 input whatever the code page; a readable non-ASCII name
    // must survive unchanged.
    EXPECT_EQ(upload_file_name(fs::path(u8"/x/ёж.png")), "ёж.png");
    const fs::path bad = root_ / L"bad\xdc00.png";
    write_file(bad, make_png(64, 64));
    // With an error_code the file queries report failure instead of throwing, so a file system
    // that can't hold the name leads to the skip below.
    std::error_code unreadable;
    if (!fs::is_regular_file(bad, unreadable) || fs::file_size(bad, unreadable) == 0) {
        GTEST_SKIP() << "this file system holds no name with a lone surrogate";
    }
#else
    // The byte 0xff never occurs in UTF-8, so the name can't be sent as text.
    EXPECT_EQ(upload_file_name(fs::path("/x/skin\xff.png")), "texture.png");
    EXPECT_EQ(upload_file_name(fs::path("/x/ёж.png")), "ёж.png");
    const fs::path bad = file("bad\xfe.png", make_png(64, 64));
#endif
    ASSERT_TRUE(upload_texture(config_, bad, TextureKind::Skin, std::string("slim")));
    auto requests = requests_to(endpoint("skin"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["parts"][0]["filename"], "texture.png");
}

// One refused upload: message is the exact top-level text, and has_cause tells whether the error
// chain holds a second entry beneath it.
struct BadFile {
    const char* what;
    TextureKind kind;
    std::string bytes;
    const char* message;
    bool has_cause;
};

TEST_F(TextureChanges, InvalidFilesAreRefusedAfterTheRefreshAndNothingIsSent) {
    // Still a readable 64x64 PNG, so with one more byte only the size limit can refuse it.
    std::string exactly_limit = make_png(64, 64);
    exactly_limit.resize(kMaxUploadBytes, '\0');  // trailing bytes after IEND
    // Wrong dimensions and excess size are errors of their own, with no cause; undecodable data
    // carries the decoder's error as cause. The first 60 bytes of a PNG keep the 8-byte signature
    // and the 25-byte IHDR chunk, so the truncated case fails past a sound header. At four bytes a
    // pixel, 6000x6000 would decode to 144 MB.
    const BadFile cases[] = {
        {"skin 64x48", TextureKind::Skin, make_png(64, 48),
         "skin must be a 64x64 or legacy 64x32 PNG", false},
        {"skin 32x64", TextureKind::Skin, make_png(32, 64),
         "skin must be a 64x64 or legacy 64x32 PNG", false},
        {"skin 128x128", TextureKind::Skin, make_png(128, 128),
         "skin must be a 64x64 or legacy 64x32 PNG", false},
        {"JPEG named .png", TextureKind::Cape, make_jpeg_like(), "Cape must be a valid PNG", true},
        {"truncated PNG", TextureKind::Skin, make_png(64, 64).substr(0, 60),
         "Skin must be a valid PNG", true},
        {"one byte over 8 MiB", TextureKind::Skin, exactly_limit + "x",
         "Skin PNG is larger than 8 MiB", false},
        {"decompression bomb", TextureKind::Cape, make_png(6000, 6000, true),
         "Cape must be a valid PNG", true},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.what);
        auto result = upload_texture(config_, file("upload.png", bad.bytes), bad.kind, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), bad.message);
        EXPECT_EQ(result.error().chain().size(), bad.has_cause ? 2u : 1u);
        expect_refreshed();
    }
    // The log isn't reset inside the loop, so these two checks cover every case above.
    EXPECT_TRUE(requests_to(endpoint("skin")).empty());
    EXPECT_TRUE(requests_to(endpoint("cape")).empty());
}

TEST_F(TextureChanges, AFileOfExactly8MiBPassesTheSizeCheck) {
    // The limit is inclusive: kMaxUploadBytes passes here, while one byte more is refused in the
    // test above.
    std::string exactly_limit = make_png(64, 64);
    exactly_limit.resize(kMaxUploadBytes, '\0');
    auto result = upload_texture(config_, file("full.png", exactly_limit), TextureKind::Skin, {});
    EXPECT_TRUE(result) << result.error().one_line();
}

TEST_F(TextureChanges, AMissingFileCannotBeRead) {
    auto result = upload_texture(config_, root_ / "nope.png", TextureKind::Skin, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "cannot read " + (root_ / "nope.png").string());
    expect_refreshed();
}

TEST_F(TextureChanges, WithoutASessionTheFileIsNotOpened) {
    // The path doesn't exist either, so getting "not signed in" rather than "cannot read" proves
    // the session is checked first.
    fs::remove(session_file());
    auto result = upload_texture(config_, root_ / "nope.png", TextureKind::Skin, {});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), HasSubstr("not signed in"));
    auto removal = delete_texture(config_, TextureKind::Cape);
    ASSERT_FALSE(removal);
    EXPECT_THAT(removal.error().message(), HasSubstr("not signed in"));
}

TEST_F(TextureChanges, AnExpiredSessionStopsTheChange) {
    server().control("expire");
    auto result = upload_texture(config_, file("s.png", make_png(64, 64)), TextureKind::Skin, {});
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), HasSubstr("expired"));
}

TEST_F(TextureChanges, RejectedChangesNameTheStatusAndDoNotReload) {
    // No method is given, so this answer meets both the PUT and the later DELETE.
    server().answer(endpoint("skin"), 401, R"({"error":"nope"})");
    auto upload = upload_texture(config_, file("s.png", make_png(64, 64)), TextureKind::Skin,
                                 std::string("slim"));
    ASSERT_FALSE(upload);
    EXPECT_EQ(upload.error().message(), "Quorvale rejected the texture");
    EXPECT_THAT(upload.error().one_line(), HasSubstr("401"));
    // The error text may reach a log or the screen, so the token just sent must not appear in it.
    auto session = load_session(config_);
    EXPECT_THAT(upload.error().one_line(), Not(HasSubstr(session->accessToken)));

    auto removal = delete_texture(config_, TextureKind::Skin);
    ASSERT_FALSE(removal);
    EXPECT_EQ(removal.error().message(), "Quorvale rejected the request");
    EXPECT_THAT(removal.error().one_line(), HasSubstr("401"));
    // A reload would request this profile path; none came after either rejection.
    EXPECT_TRUE(requests_to("/session/session/minecraft/profile/" + std::string(kSteveId)).empty());
}

TEST_F(TextureChanges, RemovalSendsDeleteWithTheBearerAndReloads) {
    // Puts a cape in place first, so the missing cape_url afterwards comes from the removal.
    ASSERT_TRUE(upload_texture(config_, file("c.png", make_png(22, 17)), TextureKind::Cape, {}));
    auto removed = delete_texture(config_, TextureKind::Cape);
    ASSERT_TRUE(removed) << removed.error().one_line();
    EXPECT_FALSE(removed->cape_url);
    auto requests = requests_to(endpoint("cape"));
    // The upload's PUT comes first, so index 1 is the DELETE.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["method"], "DELETE");
    EXPECT_EQ(requests[1]["body_b64"], "");
    EXPECT_EQ(requests[1]["headers"]["authorization"],
              "Bearer " + load_session(config_)->accessToken);
}

TEST_F(TextureChanges, AChangeWhoseReloadFailsGivesTheReloadsError) {
    // Only the reload's path fails. The DELETE still reaches the server once, so an error here
    // doesn't mean the texture was left unchanged.
    server().answer("/session/session/minecraft/profile/" + std::string(kSteveId), 503, "");
    auto removed = delete_texture(config_, TextureKind::Skin);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "cannot load the player appearance");
    EXPECT_EQ(requests_to(endpoint("skin")).size(), 1u);
}

}  // namespace
}  // namespace quorvale::testing
