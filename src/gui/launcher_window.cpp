/*
 * Binds the window's operations to the launcher's own functions. make_window_services fills a
 * WindowServices with lambdas that hold their configuration by value, call the launcher and
 * convert what comes back: an Error becomes a Failure, an RgbaImage a ColorImage.
 * open_launcher_window hands that table to run_gui. The window's code thus works with its own
 * types, and the lambdas can run on worker threads without reaching back into the caller's
 * configuration.
 */
#include "gui/launcher_window.hpp"

#include "gui/run_gui.hpp"
#include "main/appearance.hpp"
#include "main/auth.hpp"
#include "main/instance.hpp"
#include "main/printable.hpp"
#include "main/session.hpp"
#include "main/textures.hpp"

namespace quorvale::gui {

namespace {

// The error line cleaned of control characters like every printed text (server texts reach
// it); the detail lines are clean from where they are made.
Failure failure(const Error& error) {
    return Failure(printable_line(error.one_line()), error.details());
}

Outcome<void> one_line(const std::expected<void, Error>& result) {
    if (!result) {
        return std::unexpected(failure(result.error()));
    }
    return {};
}

// Taken by value so that the pixel buffer can be moved through instead of copied.
ColorImage color_image(RgbaImage image) {
    return ColorImage{image.width, image.height, std::move(image.pixels)};
}

// The window's form of an appearance with its images.
Outcome<LoadedAppearance> window_appearance(
    std::expected<quorvale::LoadedAppearance, Error> loaded) {
    if (!loaded) {
        return std::unexpected(failure(loaded.error()));
    }
    const quorvale::Appearance& a = loaded->appearance;
    // The unqualified names are this namespace's types, the quorvale:: ones the launcher's. Both
    // images start empty, and one that was not loaded stays nullopt, which makes the window clear
    // that texture.
    LoadedAppearance out{Appearance{a.name, a.id, a.model, a.skin_url, a.cape_url}, std::nullopt,
                         std::nullopt};
    if (loaded->skin) {
        out.skin = color_image(std::move(*loaded->skin));
    }
    if (loaded->cape) {
        out.cape = color_image(std::move(*loaded->cape));
    }
    return out;
}

// The match is exact: "Skin" gives nullopt, and the callers then fail before they call the
// launcher.
std::optional<TextureKind> texture_kind(const std::string& kind) {
    if (kind == "skin") {
        return TextureKind::Skin;
    }
    if (kind == "cape") {
        return TextureKind::Cape;
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const WindowServices> make_window_services(const InstanceConfig& instance) {
    // Only a reference, but capturing it as [config] copies the Config it refers to.
    const Config& config = instance.services;
    auto services = std::make_shared<WindowServices>();
    services->server_url = config.server_url;
    services->server_host = server_host(config.server_url);
    // Every operation gets its own copy of the configuration: workers outlive nothing.
    services->saved_player_name = [config]() -> std::optional<std::string> {
        // A session that cannot be loaded reads as no saved player; the cause is dropped here.
        auto session = load_session(config);
        if (!session) {
            return std::nullopt;
        }
        return session->selectedProfile.name;
    };
    services->login = [config](const std::string& name, const std::string& password) {
        return one_line(quorvale::login(config, name, password));
    };
    services->logout = [config] { return one_line(quorvale::logout(config)); };
    services->start_game = [instance] { return one_line(quorvale::start_game(instance)); };
    services->install_instance = [instance]() -> Outcome<void> {
        // Success carries a value the window has no use for, so it is dropped; one_line takes only
        // results without a value.
        auto spec = quorvale::install_instance(instance);
        if (!spec) {
            return std::unexpected(failure(spec.error()));
        }
        return {};
    };
    services->reload_appearance = [config] {
        return window_appearance(load_appearance_images(config, load_appearance(config)));
    };
    services->upload_texture = [config](const std::filesystem::path& file, const std::string& kind,
                                        const std::optional<std::string>& model) {
        auto which = texture_kind(kind);
        if (!which) {
            return Outcome<LoadedAppearance>(
                std::unexpected(Failure("unknown texture kind " + kind)));
        }
        // An upload gives back the appearance with its images in the same form as a reload, so the
        // window needs no second load to show the change.
        return window_appearance(
            load_appearance_images(config, upload_texture(config, file, *which, model)));
    };
    services->delete_texture = [config](const std::string& kind) {
        auto which = texture_kind(kind);
        if (!which) {
            return Outcome<LoadedAppearance>(
                std::unexpected(Failure("unknown texture kind " + kind)));
        }
        return window_appearance(load_appearance_images(config, delete_texture(config, *which)));
    };
    return services;
}

std::expected<void, Error> open_launcher_window(const InstanceConfig& config) {
    auto result = run_gui(make_window_services(config));
    if (!result) {
        return std::unexpected(Error(result.error()));
    }
    return {};
}

}  // namespace quorvale::gui
