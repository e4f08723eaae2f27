#include "gui/launcher_window.hpp"

#include "gui/run_gui.hpp"
#include "main/auth.hpp"
#include "main/command.hpp"
#include "main/session.hpp"

namespace quorvale::gui {

namespace {

Outcome<void> one_line(const std::expected<void, Error>& result) {
    if (!result) {
        return std::unexpected(result.error().one_line());
    }
    return {};
}

}  // namespace

std::shared_ptr<const WindowServices> make_window_services(const Config& config) {
    auto services = std::make_shared<WindowServices>();
    services->server_url = config.server_url;
    services->server_host = server_host(config);
    // Every operation gets its own copy of the configuration: workers outlive nothing.
    services->saved_player_name = [config]() -> std::optional<std::string> {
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
    return services;
}

std::expected<void, Error> open_launcher_window(const Config& config) {
    auto result = run_gui(make_window_services(config));
    if (!result) {
        return std::unexpected(Error(result.error()));
    }
    return {};
}

}  // namespace quorvale::gui
