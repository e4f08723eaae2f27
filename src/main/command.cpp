#include "main/command.hpp"

#include <fmt/format.h>

#include <iostream>

#include "main/auth.hpp"
#include "main/session.hpp"
#include "platform/console.hpp"
#include "platform/path_text.hpp"

namespace quorvale {

namespace {

// The prompt's failure as it stands: the system's message, or the console's own.
Error prompt_error(const std::error_code& code) {
    if (code.category() == windlass::platform::console_category()) {
        return Error(code.message());
    }
    return Error::io(code);
}

std::expected<void, Error> run_login(const Config& config, const std::string& username) {
    auto password = windlass::platform::read_hidden_line("Quorvale password: ");
    if (!password) {
        return std::unexpected(prompt_error(password.error()));
    }
    return login(config, username, *password);
}

std::expected<void, Error> run_status(const Config& config) {
    auto dir = data_dir(config);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    std::cout << "Instance: " << windlass::platform::path_text(*dir / "minecraft") << '\n';
    std::cout << "Server:   " << server_host(config) << ':' << game_port << '\n';
    // Any failure to read the session means the same to the player.
    if (auto session = load_session(config)) {
        std::cout << "Player:   " << session->selectedProfile.name << '\n';
    } else {
        std::cout << "Player:   not signed in\n";
    }
    std::cout.flush();
    return {};
}

std::expected<void, Error> run_install(const Config& /*config*/) {
    return std::unexpected(Error("installing the game is not available in this build"));
}

std::expected<void, Error> run_play(const Config& config) {
    auto session = load_session(config);
    if (!session) {
        return std::unexpected(session.error());
    }
    auto refreshed = refresh_session(config, std::move(*session));
    if (!refreshed) {
        return std::unexpected(refreshed.error());
    }
    return std::unexpected(Error("installing the game is not available in this build"));
}

}  // namespace

std::string server_host(const Config& config) {
    std::string_view url = config.server_url;
    for (std::string_view scheme : {"https://", "http://"}) {
        if (url.starts_with(scheme)) {
            url.remove_prefix(scheme.size());
            break;
        }
    }
    return std::string(url.substr(0, url.find('/')));
}

std::string exit_code_text(std::uint32_t code) {
    if ((code & 0x80000000u) != 0) {
        return fmt::format("exit code: 0x{:x}", code);
    }
    return fmt::format("exit code: {}", code);
}

std::expected<void, Error> run_command(const Config& config, const CliCommand& command) {
    struct Visitor {
        const Config& config;
        std::expected<void, Error> operator()(const CliCommand::Login& c) const {
            return run_login(config, c.username);
        }
        std::expected<void, Error> operator()(const CliCommand::Install&) const {
            return run_install(config);
        }
        std::expected<void, Error> operator()(const CliCommand::Play&) const {
            return run_play(config);
        }
        std::expected<void, Error> operator()(const CliCommand::Logout&) const {
            return logout(config);
        }
        std::expected<void, Error> operator()(const CliCommand::Status&) const {
            return run_status(config);
        }
    };
    return std::visit(Visitor{config}, command.kind);
}

}  // namespace quorvale
