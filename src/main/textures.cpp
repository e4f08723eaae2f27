#include "main/textures.hpp"
#include "json/utf8.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

#include "main/auth.hpp"
#include "main/https_client.hpp"
#include "main/png.hpp"
#include "main/session.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace quorvale {

namespace {

// The id goes into the path just as the session holds it, followed by "skin" or "cape".
std::string endpoint(const Config& config, const Session& session, TextureKind kind) {
    return config.server_url + "/authlib-injector/api/user/profile/" + session.selectedProfile.id +
           "/" + std::string(texture_kind_name(kind));
}

// Sends one change with the session's bearer credential; an error status or a redirect
// is `rejected`.
std::expected<void, Error> send_change(const Config& config, Request request,
                                       std::string_view rejected) {
    auto client = https_client(config);
    if (!client) return std::unexpected(client.error());
    // The bearer token goes to this address or nowhere.
    request.redirects = Redirects::None;
    request.body_limit = 1024 * 1024;
    auto response = client->send(request);
    if (!response) {
        return std::unexpected(
            Error::with_cause("cannot reach Quorvale profile service", response.error()));
    }
    if (response->is_error_status()) {
        return std::unexpected(Error::with_cause(std::string(rejected), response->status_error()));
    }
    // Not followed, so not done.
    if (response->is_redirect()) {
        return std::unexpected(
            Error::with_cause(std::string(rejected), response->unfollowed_redirect_error()));
    }
    return {};
}

std::expected<Session, Error> refreshed_session(const Config& config) {
    auto session = load_session(config);
    if (!session) return std::unexpected(session.error());
    return refresh_session(config, std::move(*session));
}

}  // namespace

std::string_view texture_kind_name(TextureKind kind) {
    return kind == TextureKind::Skin ? "skin" : "cape";
}

std::string_view texture_kind_label(TextureKind kind) {
    return kind == TextureKind::Skin ? "Skin" : "Cape";
}

namespace {

// Whether a name as the system holds it is Unicode text: UTF-8 bytes (POSIX), or UTF-16
// without a lone surrogate (Windows), which its UTF-8 text would show as U+FFFD.
template <class Char>
bool is_unicode_name(std::basic_string_view<Char> name) {
    if constexpr (sizeof(Char) == 1) {
        return windlass::json::is_valid_utf8(
            std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    } else {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto unit = static_cast<std::uint32_t>(name[i]);
            if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < name.size()) {
                const auto next = static_cast<std::uint32_t>(name[i + 1]);
                if (next >= 0xdc00 && next <= 0xdfff) {
                    ++i;
                    continue;
                }
            }
            if (unit >= 0xd800 && unit <= 0xdfff) return false;
        }
        return true;
    }
}

}  // namespace

std::string upload_file_name(const std::filesystem::path& file) {
    const std::filesystem::path name = file.filename();
    using Char = std::filesystem::path::value_type;
    if (name.empty() || !is_unicode_name(std::basic_string_view<Char>(name.native()))) {
        return "texture.png";
    }
    return windlass::platform::path_text(name);
}

std::expected<Appearance, Error> upload_texture(const Config& config,
                                                const std::filesystem::path& file, TextureKind kind,
                                                const std::optional<std::string>& model) {
    auto session = refreshed_session(config);
    if (!session) return std::unexpected(session.error());
    const std::string label(texture_kind_label(kind));
    auto bytes = windlass::platform::read_regular_file(file, kMaxUploadBytes);
    if (!bytes) {
        if (bytes.error() == std::errc::file_too_large) {
            return std::unexpected(Error(label + " PNG is larger than 8 MiB"));
        }
        return std::unexpected(Error::with_cause(
            "cannot read " + windlass::platform::path_text(file), Error::io(bytes.error())));
    }
    {
        auto image = decode_png(*bytes);
        if (!image) {
            return std::unexpected(
                Error::with_cause(label + " must be a valid PNG", image.error()));
        }
        if (kind == TextureKind::Skin &&
            (image->width != 64 || (image->height != 64 && image->height != 32))) {
            return std::unexpected(Error("skin must be a 64x64 or legacy 64x32 PNG"));
        }
    }
    Request request;
    request.method = "PUT";
    request.url = endpoint(config, *session, kind);
    request.bearer = session->accessToken;
    std::vector<FormPart> form;
    form.push_back({"file", std::move(*bytes), upload_file_name(file), "image/png"});
    if (model) form.push_back({"model", *model == "classic" ? "" : *model, {}, {}});
    request.form = std::move(form);
    if (auto sent = send_change(config, std::move(request), "Quorvale rejected the texture");
        !sent) {
        return std::unexpected(sent.error());
    }
    return load_appearance(config);
}

std::expected<Appearance, Error> delete_texture(const Config& config, TextureKind kind) {
    auto session = refreshed_session(config);
    if (!session) return std::unexpected(session.error());
    Request request;
    request.method = "DELETE";
    request.url = endpoint(config, *session, kind);
    request.bearer = session->accessToken;
    if (auto sent = send_change(config, std::move(request), "Quorvale rejected the request");
        !sent) {
        return std::unexpected(sent.error());
    }
    return load_appearance(config);
}

}  // namespace quorvale
