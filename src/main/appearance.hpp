#pragma once
// The signed-in player's appearance from the community server's session service: name,
// id, skin model and texture URLs, and the skin and cape images for the window.

#include <expected>
#include <optional>
#include <string>

#include "main/config.hpp"
#include "main/error.hpp"
#include "main/png.hpp"

namespace quorvale {

struct Appearance {
    std::string name;
    std::string id;     // hyphenated, lower case
    std::string model;  // "classic" unless the skin says otherwise
    std::optional<std::string> skin_url;
    std::optional<std::string> cape_url;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

struct LoadedAppearance {
    Appearance appearance;
    std::optional<RgbaImage> skin;
    std::optional<RgbaImage> cape;
};

// Reads the saved session (not refreshed; no token is sent) and asks for its profile.
std::expected<Appearance, Error> load_appearance(const Config& config);

// The images of an appearance; an error is passed through unchanged.
std::expected<LoadedAppearance, Error> load_appearance_images(
    const Config& config, const std::expected<Appearance, Error>& appearance);

// A texture image, or none on any failure. Only https and http URLs are fetched, with no
// credential, at most 8 MiB of body and at most 4096 x 4096 pixels.
std::optional<RgbaImage> fetch_texture_image(const Config& config, const std::string& url);

// The steps after the request, for a profile document already received.
std::expected<Appearance, Error> appearance_from_profile(std::string_view document);

// Texture bodies larger than this are refused.
inline constexpr std::size_t kMaxTextureBytes = 8 * 1024 * 1024;

}  // namespace quorvale
