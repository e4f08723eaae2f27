#include "main/appearance.hpp"

#include <vector>

#include "main/base64.hpp"
#include "main/https_client.hpp"
#include "main/json_records.hpp"
#include "main/session.hpp"
#include "uuid/text_forms.hpp"

namespace quorvale {
namespace {

struct ProfileProperty {
    std::string name;
    std::string value;
};

struct SessionProfile {
    std::string id;
    std::string name;
    std::vector<ProfileProperty> properties;
};

struct TextureMetadata {
    std::optional<std::string> model;
};

struct Texture {
    std::string url;
    std::optional<TextureMetadata> metadata;
};

struct Textures {
    std::optional<Texture> SKIN;
    std::optional<Texture> CAPE;
};

struct TexturesProperty {
    Textures textures;
};

}  // namespace
}  // namespace quorvale

namespace windlass::json {

using quorvale::records::ListOfObjects;
using quorvale::records::ObjectOnly;
using quorvale::records::PresentObject;

template <>
struct Record<quorvale::ProfileProperty> {
    static constexpr std::string_view name = "ProfileProperty";
    static constexpr auto fields =
        std::make_tuple(required("name", &quorvale::ProfileProperty::name),
                        required("value", &quorvale::ProfileProperty::value));
};

template <>
struct Record<quorvale::SessionProfile> {
    static constexpr std::string_view name = "SessionProfile";
    static constexpr auto fields = std::make_tuple(
        required("id", &quorvale::SessionProfile::id),
        required("name", &quorvale::SessionProfile::name),
        required("properties", &quorvale::SessionProfile::properties, ListOfObjects{}));
};

template <>
struct Record<quorvale::TextureMetadata> {
    static constexpr std::string_view name = "TextureMetadata";
    static constexpr auto fields =
        std::make_tuple(optional("model", &quorvale::TextureMetadata::model));
};

template <>
struct Record<quorvale::Texture> {
    static constexpr std::string_view name = "Texture";
    static constexpr auto fields =
        std::make_tuple(required("url", &quorvale::Texture::url),
                        defaulted("metadata", &quorvale::Texture::metadata, PresentObject{}));
};

template <>
struct Record<quorvale::Textures> {
    static constexpr std::string_view name = "Textures";
    static constexpr auto fields =
        std::make_tuple(optional("SKIN", &quorvale::Textures::SKIN, ObjectOnly{}),
                        optional("CAPE", &quorvale::Textures::CAPE, ObjectOnly{}));
};

template <>
struct Record<quorvale::TexturesProperty> {
    static constexpr std::string_view name = "TexturesProperty";
    static constexpr auto fields =
        std::make_tuple(required("textures", &quorvale::TexturesProperty::textures, ObjectOnly{}));
};

}  // namespace windlass::json

namespace quorvale {

namespace {

bool has_web_scheme(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "https" || scheme == "http";
}

}  // namespace

std::expected<Appearance, Error> appearance_from_profile(std::string_view document) {
    auto profile = records::read_record<SessionProfile>(document);
    if (!profile) {
        return std::unexpected(
            Error::with_cause("invalid player appearance response", profile.error().text()));
    }
    Appearance out;
    out.model = "classic";
    for (const auto& property : profile->properties) {
        if (property.name != "textures") continue;
        auto decoded = decode_base64_strict(property.value);
        if (!decoded) {
            return std::unexpected(Error::with_cause("invalid textures property", decoded.error()));
        }
        auto textures = records::read_record<TexturesProperty>(*decoded);
        if (!textures) {
            return std::unexpected(
                Error::with_cause("invalid textures metadata", textures.error().text()));
        }
        const auto& skin = textures->textures.SKIN;
        if (skin && skin->metadata && skin->metadata->model) out.model = *skin->metadata->model;
        if (skin) out.skin_url = skin->url;
        if (textures->textures.CAPE) out.cape_url = textures->textures.CAPE->url;
        break;
    }
    auto id = windlass::uuid::parse_any_form(profile->id);
    if (!id) {
        return std::unexpected(
            Error::with_cause("the signed-in profile has an invalid UUID", id.error()));
    }
    out.name = std::move(profile->name);
    out.id = id->hyphenated();
    return out;
}

std::expected<Appearance, Error> load_appearance(const Config& config) {
    auto session = load_session(config);
    if (!session) return std::unexpected(session.error());
    auto client = https_client(config);
    if (!client) return std::unexpected(client.error());
    Request request;
    request.url = config.server_url + "/session/session/minecraft/profile/" +
                  session->selectedProfile.id + "?unsigned=true";
    request.body_limit = kMaxTextureBytes;
    auto response = client->send(request);
    if (!response) {
        return std::unexpected(
            Error::with_cause("cannot reach Quorvale profile service", response.error()));
    }
    if (response->is_error_status()) {
        return std::unexpected(
            Error::with_cause("cannot load the player appearance", response->status_error()));
    }
    if (response->body_error) {
        return std::unexpected(
            Error::with_cause("invalid player appearance response", *response->body_error));
    }
    return appearance_from_profile(response->body);
}

std::optional<RgbaImage> fetch_texture_image(const Config& config, const std::string& url) {
    // The URL comes from the server: only web addresses, and never with a credential.
    if (!has_web_scheme(url)) return std::nullopt;
    auto client = https_client(config);
    if (!client) return std::nullopt;
    Request request;
    request.url = url;
    request.allow_http = true;
    request.body_limit = kMaxTextureBytes;
    auto response = client->send(request);
    if (!response || response->is_error_status() || response->body_error) return std::nullopt;
    if (!looks_like_png(response->body)) return std::nullopt;
    auto image = decode_png(response->body);
    if (!image) return std::nullopt;
    return std::move(*image);
}

std::expected<LoadedAppearance, Error> load_appearance_images(
    const Config& config, const std::expected<Appearance, Error>& appearance) {
    if (!appearance) return std::unexpected(appearance.error());
    LoadedAppearance out;
    out.appearance = *appearance;
    if (appearance->skin_url) out.skin = fetch_texture_image(config, *appearance->skin_url);
    if (appearance->cape_url) out.cape = fetch_texture_image(config, *appearance->cape_url);
    return out;
}

}  // namespace quorvale
