/*
 * Checks how a signed-in player's profile becomes an Appearance, and how its addresses become
 * images. The fixture signs in and offers helpers that replace the server's profile answer at
 * different depths, from the textures object up to the whole body. load_appearance parses that
 * answer, and load_appearance_images takes its result, error included, and fetches what the
 * addresses name. Tests compare the parsed fields and error messages, and read the server's log to
 * see what was asked for and with which headers.
 */
#include "main/appearance.hpp"

#include "png_fixtures.hpp"
#include "services_fixture.hpp"

namespace quorvale::testing {
namespace {

using test_support::base64;
using test_support::json_string;
using ::testing::HasSubstr;

// One id in two spellings: the server sends it without hyphens, and the parsed result is expected
// in groups of 8, 4, 4, 4 and 12 digits.
constexpr std::string_view kSteveId = "8667ba71b85a4004af54457a9734eed7";
constexpr std::string_view kSteveHyphenated = "8667ba71-b85a-4004-af54-457a9734eed7";

class AppearanceTest : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Loading an appearance needs a session; the test for the signed-out case removes the
        // session file again.
        signed_in();
    }
    // The profile answer's "textures" property holds this JSON (Base64 added by the server).
    void textures(std::string_view json) {
        server().control("profile", "{\"id\":\"" + std::string(kSteveId) +
                                        "\",\"textures\":" + std::string(json) + "}");
    }
    // Sends the property value as it stands, with no Base64 added, so a test can supply a broken
    // encoding. json_string does the quoting that the control message needs, for instance around a
    // line break.
    void textures_value(std::string_view value) {
        server().control("profile", "{\"id\":\"" + std::string(kSteveId) +
                                        "\",\"textures_value\":" + json_string(value) + "}");
    }
    // Replaces the whole list, so a test can choose names, order and repeats, or leave out a
    // value.
    void properties(std::string_view json) {
        server().control("profile", "{\"id\":\"" + std::string(kSteveId) +
                                        "\",\"properties\":" + std::string(json) + "}");
    }
    // Passes the body as a string, so it need not be valid JSON and may even be empty.
    void document(std::string_view json) {
        server().control("profile", "{\"id\":\"" + std::string(kSteveId) +
                                        "\",\"document\":" + json_string(json) + "}");
    }
};

TEST_F(AppearanceTest, NoTexturesIsClassicWithoutImagesOrRequests) {
    properties("[]");
    auto appearance = load_appearance(config_);
    ASSERT_TRUE(appearance) << appearance.error().one_line();
    // The two empty braces are the absent skin and cape addresses. The model still has a value,
    // because "classic" is the default.
    EXPECT_EQ(*appearance, (Appearance{"Steve", std::string(kSteveHyphenated), "classic", {}, {}}));
    auto requests = requests_to("/session/session/minecraft/profile/" + std::string(kSteveId));
    // requests_to is given the path without its query, while the recorded path includes
    // "?unsigned=true", so the query is compared separately.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"],
              "/session/session/minecraft/profile/" + std::string(kSteveId) + "?unsigned=true");
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));

    // The length of the log is compared before and after, which shows that no request of any kind
    // was sent, not just none for a texture.
    std::size_t before = log().size();
    auto loaded = load_appearance_images(config_, appearance);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->skin);
    EXPECT_FALSE(loaded->cape);
    EXPECT_EQ(log().size(), before);
}

// One accepted form of the textures object. The skin and cape flags say whether that address is
// expected to be present; the addresses themselves are the same in every row.
struct Shape {
    const char* what;
    const char* textures;  // JSON of the Textures object
    const char* model;
    bool skin;
    bool cape;
};

// The model is taken from the skin alone: a cape carrying "slim" still gives "classic". Missing
// metadata, empty metadata and a null model all fall back to "classic", and a null skin counts as
// no skin.
const Shape kShapes[] = {
    {"skin with model and cape",
     R"({"SKIN":{"url":"https://t/s","metadata":{"model":"slim"}},"CAPE":{"url":"https://t/c"}})",
     "slim", true, true},
    {"skin without metadata", R"({"SKIN":{"url":"https://t/s"}})", "classic", true, false},
    {"empty metadata", R"({"SKIN":{"url":"https://t/s","metadata":{}}})", "classic", true, false},
    {"null model", R"({"SKIN":{"url":"https://t/s","metadata":{"model":null}}})", "classic", true,
     false},
    {"null skin, cape with a model",
     R"({"SKIN":null,"CAPE":{"url":"https://t/c","metadata":{"model":"slim"}}})", "classic", false,
     true},
    {"no skin key", R"({"CAPE":{"url":"https://t/c"}})", "classic", false, true},
    {"nothing", R"({})", "classic", false, false},
    {"an unknown model is kept", R"({"SKIN":{"url":"https://t/s","metadata":{"model":"wide"}}})",
     "wide", true, false},
};

TEST_F(AppearanceTest, EveryTextureShape) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE(shape.what);
        textures(shape.textures);
        auto appearance = load_appearance(config_);
        ASSERT_TRUE(appearance) << appearance.error().one_line();
        EXPECT_EQ(appearance->model, shape.model);
        // The flag becomes either the fixed address or an empty optional, so an unexpected address
        // fails just as a missing one does.
        EXPECT_EQ(appearance->skin_url,
                  shape.skin ? std::optional<std::string>("https://t/s") : std::nullopt);
        EXPECT_EQ(appearance->cape_url,
                  shape.cape ? std::optional<std::string>("https://t/c") : std::nullopt);
    }
}

// One rejected property value. A bad encoding and bad content inside a good encoding have
// different messages, so each row names its own.
struct Broken {
    const char* what;
    std::string value;  // the raw "textures" value
    const char* message;
};

TEST_F(AppearanceTest, BrokenTexturesProperties) {
    // These 15 bytes encode to 20 characters without padding. The line-break case cuts after 8,
    // between two groups of four, so the break is the only thing wrong with it.
    const std::string good = base64(R"({"textures":{}})");
    // The first row encodes 16 bytes, which takes 24 characters ending in "=="; keeping 22 drops
    // just that padding. In the spare-bits row, two characters carry 12 bits for one 8-bit byte,
    // and the 4 left over must be zero. Null metadata is refused here, although a null model or a
    // null skin is accepted.
    const Broken cases[] = {
        {"padding stripped", base64(R"({"textures":{}}1)").substr(0, 22),
         "invalid textures property"},
        {"a line break", good.substr(0, 8) + "\n" + good.substr(8), "invalid textures property"},
        {"spare bits set", "QR==", "invalid textures property"},
        {"not JSON inside", base64("not json"), "invalid textures metadata"},
        {"no textures key", base64(R"({"SKIN":{"url":"x"}})"), "invalid textures metadata"},
        {"null metadata", base64(R"({"textures":{"SKIN":{"url":"x","metadata":null}}})"),
         "invalid textures metadata"},
        {"skin as an array", base64(R"({"textures":{"SKIN":["x"]}})"), "invalid textures metadata"},
        {"skin without url", base64(R"({"textures":{"SKIN":{}}})"), "invalid textures metadata"},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.what);
        textures_value(broken.value);
        auto appearance = load_appearance(config_);
        ASSERT_FALSE(appearance);
        EXPECT_EQ(appearance.error().message(), broken.message);
        // Two entries: the message checked above and the cause beneath it.
        EXPECT_EQ(appearance.error().chain().size(), 2u);
    }
}

TEST_F(AppearanceTest, OnlyTheFirstPropertyNamedExactlyTexturesCounts) {
    const std::string slim =
        base64(R"({"textures":{"SKIN":{"url":"u","metadata":{"model":"slim"}}}})");
    // The first and last entries hold a value that is not Base64, so reading either would fail.
    // The capital T rules out the first, and the last comes after the match.
    properties(R"([{"name":"Textures","value":"!!"},{"name":"textures","value":")" + slim +
               R"(","signature":"sig"},{"name":"textures","value":"!!"}])");
    auto appearance = load_appearance(config_);
    ASSERT_TRUE(appearance) << appearance.error().one_line();
    EXPECT_EQ(appearance->model, "slim");

    // A property without a value makes the whole response invalid, even when its name is not the
    // one looked for.
    properties(R"([{"name":"other"}])");
    appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_EQ(appearance.error().message(), "invalid player appearance response");
}

TEST_F(AppearanceTest, ProfileIdsInEveryFormAreHyphenatedLowerCase) {
    // Upper case without hyphens, the hyphenated form, braces with mixed case, and the URN form
    // all stand for the same id.
    const char* forms[] = {
        "8667BA71B85A4004AF54457A9734EED7", "8667ba71-b85a-4004-af54-457a9734eed7",
        "{8667BA71-b85a-4004-af54-457a9734eed7}", "urn:uuid:8667ba71-b85a-4004-af54-457a9734eed7"};
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        document(std::string(R"({"id":")") + form + R"(","name":"Steve","properties":[]})");
        auto appearance = load_appearance(config_);
        ASSERT_TRUE(appearance) << appearance.error().one_line();
        EXPECT_EQ(appearance->id, kSteveHyphenated);
    }
    // One digit short, 31 instead of 32.
    document(R"({"id":"8667ba71b85a4004af54457a9734eed","name":"Steve","properties":[]})");
    auto appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_EQ(appearance.error().message(), "the signed-in profile has an invalid UUID");

    // A broken textures property is reported first.
    document(R"({"id":"nope","name":"Steve","properties":[{"name":"textures","value":"!"}]})");
    // Both the id and the textures value are bad here, so the message shows which of the two is
    // checked first.
    appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_EQ(appearance.error().message(), "invalid textures property");
}

TEST_F(AppearanceTest, InvalidProfileDocuments) {
    // In turn: an empty body, an array where an object is needed, an object without properties,
    // and a property written as an array. The bad id "x" is not what gets reported, because the
    // shape of the document fails earlier.
    const char* documents[] = {"", "[]", R"({"id":"x","name":"n"})",
                               R"({"id":"x","name":"n","properties":[["textures","v"]]})"};
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        document(text);
        auto appearance = load_appearance(config_);
        ASSERT_FALSE(appearance);
        EXPECT_EQ(appearance.error().message(), "invalid player appearance response");
    }
}

TEST_F(AppearanceTest, StatusAndTransportFailures) {
    // An answer with a bad status and a server that cannot be reached give different messages, so
    // both are tried.
    server().answer("/session/session/minecraft/profile/" + std::string(kSteveId), 500, "{}");
    auto appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_EQ(appearance.error().message(), "cannot load the player appearance");
    EXPECT_THAT(appearance.error().one_line(), HasSubstr("500"));

    config_.server_url = "https://127.0.0.1:1";
    appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_EQ(appearance.error().message(), "cannot reach Quorvale profile service");
}

TEST_F(AppearanceTest, WithoutASessionNothingIsSent) {
    fs::remove(session_file());
    std::size_t before = log().size();
    auto appearance = load_appearance(config_);
    ASSERT_FALSE(appearance);
    EXPECT_THAT(appearance.error().message(), HasSubstr("not signed in"));
    EXPECT_EQ(log().size(), before);
    // The failed result is handed straight on: load_appearance_images returns the same error, so a
    // caller can chain the two calls and check once.
    auto loaded = load_appearance_images(config_, appearance);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().one_line(), appearance.error().one_line());
}

TEST_F(AppearanceTest, ImagesAreFetchedWithoutCredentialsAndMissingOnesAreAbsent) {
    server().control("texture",
                     "{\"name\":\"skin.png\",\"body_b64\":\"" + base64(make_png(64, 32)) + "\"}");
    // Only the skin was given to the server, so the cape's address leads to nothing.
    textures("{\"SKIN\":{\"url\":\"" + server().base_url() +
             "/textures/skin.png\"},\"CAPE\":{\"url\":\"" + server().base_url() +
             "/textures/missing.png\"}}");
    auto loaded = load_appearance_images(config_, load_appearance(config_));
    ASSERT_TRUE(loaded) << loaded.error().one_line();
    ASSERT_TRUE(loaded->skin);
    EXPECT_EQ(loaded->skin->width, 64u);
    EXPECT_EQ(loaded->skin->height, 32u);
    ASSERT_EQ(loaded->skin->pixels.size(), 64u * 32 * 4);
    // Four bytes a pixel, row by row: (5 * 64 + 9) * 4 = 1316. The fixture image has x in red and
    // y in green, with blue 7 and alpha 255, so swapped axes or channels would show in the checks
    // below.
    const std::size_t at = (5 * 64 + 9) * 4;  // x 9, y 5
    EXPECT_EQ(loaded->skin->pixels[at], 9);
    EXPECT_EQ(loaded->skin->pixels[at + 1], 5);
    EXPECT_EQ(loaded->skin->pixels[at + 2], 7);
    EXPECT_EQ(loaded->skin->pixels[at + 3], 255);
    // A cape that cannot be fetched is left absent, and the skin still loads.
    EXPECT_FALSE(loaded->cape);
    for (const auto& path : {"/textures/skin.png", "/textures/missing.png"}) {
        auto requests = requests_to(path);
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
        EXPECT_FALSE(requests[0]["headers"].contains("cookie"));
    }
}

TEST_F(AppearanceTest, TextureUrlsAreCheckedAndBodiesAndImagesCapped) {
    server().control("texture",
                     "{\"name\":\"ok.png\",\"body_b64\":\"" + base64(make_png(22, 17)) + "\"}");
    // Textures may come over plain HTTP as well as HTTPS. Other schemes are refused, and so is a
    // path without scheme and host.
    EXPECT_TRUE(fetch_texture_image(config_, server().http_base_url() + "/textures/ok.png"));
    EXPECT_TRUE(fetch_texture_image(config_, server().base_url() + "/textures/ok.png"));
    EXPECT_FALSE(fetch_texture_image(config_, "file:///etc/passwd"));
    EXPECT_FALSE(fetch_texture_image(config_, "ftp://127.0.0.1/x.png"));
    EXPECT_FALSE(fetch_texture_image(config_, "/textures/ok.png"));

    // A redirect to a scheme other than http or https is not followed.
    server().redirect("/textures/elsewhere.png", "file:///etc/passwd");
    EXPECT_FALSE(fetch_texture_image(config_, server().base_url() + "/textures/elsewhere.png"));

    std::string big = make_png(22, 17);
    // The file begins as a valid PNG, and the zeros alone fill the limit, so the body is over it
    // by the length of the PNG.
    big += std::string(kMaxTextureBytes, '\0');
    server().answer("/textures/big.png", 200, big);
    EXPECT_FALSE(fetch_texture_image(config_, server().base_url() + "/textures/big.png"));

    // At four bytes a pixel, 6000 by 6000 would take 144000000 bytes once decoded, so this picture
    // is refused for its dimensions.
    server().answer("/textures/bomb.png", 200, make_png(6000, 6000, true));
    EXPECT_FALSE(fetch_texture_image(config_, server().base_url() + "/textures/bomb.png"));

    // The address ends in .png and the status is 200, but the body's content decides.
    server().answer("/textures/jpeg.png", 200, make_jpeg_like());
    EXPECT_FALSE(fetch_texture_image(config_, server().base_url() + "/textures/jpeg.png"));
}

}  // namespace
}  // namespace quorvale::testing
