#pragma once
// What the window asks of the launcher's services: one blocking call per operation, each
// giving its success value or the one-line form of its error. The program fills this from
// the real services; tests fill it with their own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvale::gui {

// A failure as it reaches the window: the error chain's one-line form, and the lines that
// go with the error (the failed downloads of an install, one a line).
struct Failure {
    // A failure with no detail lines.
    Failure(std::string text) : text(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    Failure(std::string text, std::vector<std::string> details)
        : text(std::move(text)), details(std::move(details)) {}

    std::string text;
    std::vector<std::string> details;
};

template <class T>
using Outcome = std::expected<T, Failure>;

// An image as 8-bit straight RGBA pixels, rows from the top.
struct ColorImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// The signed-in player's appearance.
struct Appearance {
    std::string name;
    std::string id;
    std::string model;
    std::optional<std::string> skin_url;
    std::optional<std::string> cape_url;
};

// An appearance with its decoded images, as a worker hands it over.
struct LoadedAppearance {
    Appearance appearance;
    std::optional<ColorImage> skin;
    std::optional<ColorImage> cape;
};

struct WindowServices {
    // The community server's base URL (the registration link) and its host.
    std::string server_url;
    std::string server_host;

    // The profile name of the saved session; none when there is no usable session.
    std::function<std::optional<std::string>()> saved_player_name;
    // Signs in and saves the session.
    std::function<Outcome<void>(const std::string& name, const std::string& password)> login;
    // Loads the appearance, then its images.
    std::function<Outcome<LoadedAppearance>()> reload_appearance;
    // Uploads a texture ("skin" with a model, or "cape"), then loads the images of the
    // appearance it returns.
    std::function<Outcome<LoadedAppearance>(const std::filesystem::path& file,
                                            const std::string& kind,
                                            const std::optional<std::string>& model)>
        upload_texture;
    // Removes a texture, then loads the images of the appearance it returns.
    std::function<Outcome<LoadedAppearance>(const std::string& kind)> delete_texture;
    // Refreshes, installs, prepares and starts the game without waiting for it.
    std::function<Outcome<void>()> start_game;
    // Installs or repairs the instance; the launch record is dropped.
    std::function<Outcome<void>()> install_instance;
    // Deletes the saved session.
    std::function<Outcome<void>()> logout;
};

}  // namespace quorvale::gui
