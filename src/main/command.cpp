#include "main/command.hpp"

#include <fmt/format.h>

#include <iostream>

#include "main/auth.hpp"
#include "main/instance.hpp"
#include "main/launch.hpp"
#include "main/printable.hpp"
#include "main/session.hpp"
#include "platform/console.hpp"
#include "platform/path_text.hpp"

namespace quorvale {

namespace {

// The prompt's failure as it stands: the system's message, or the console's own.
Error prompt_error(const std::error_code& code) {
    // Console failures carry a message of their own, so they are shown without the "(os error N)"
    // that Error::io appends to system errors.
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
    // Names from outside (a session written before names were checked, a folder's name)
    // are printed cleaned of control characters.
    std::cout << "Instance: " << printable(windlass::platform::path_text(*dir / "minecraft"))
              << '\n';
    std::cout << "Server:   " << server_host(config.server_url) << ':' << kGameServerPort << '\n';
    // Any failure to read the session means the same to the player.
    if (auto session = load_session(config)) {
        std::cout << "Player:   " << printable_line(session->selectedProfile.name) << '\n';
    } else {
        std::cout << "Player:   not signed in\n";
    }
    std::cout.flush();
    return {};
}

std::expected<void, Error> run_install(const InstanceConfig& config) {
    // The launch spec is needed only by run_play; here just the success or failure counts.
    auto spec = install_instance(config);
    if (!spec) {
        return std::unexpected(spec.error());
    }
    return {};
}

std::expected<void, Error> run_play(const InstanceConfig& config) {
    auto saved = load_session(config.services);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    auto session = refresh_session(config.services, std::move(*saved));
    if (!session) {
        return std::unexpected(session.error());
    }
    auto spec = install_instance(config);
    if (!spec) {
        return std::unexpected(spec.error());
    }
    if (auto prepared = prepare_launch(config.services, *spec, *session); !prepared) {
        return prepared;
    }
    std::cout << "Launching as " << printable_line(session->selectedProfile.name) << "...\n";
    std::cout.flush();
    // The game inherits the launcher's streams and runs until it ends.
    auto code = spec->spawn_and_wait();
    if (!code) {
        return std::unexpected(Error::with_cause("cannot start Minecraft", io_text(code.error())));
    }
    if (*code != 0) {
        return std::unexpected(Error("Minecraft exited with " + exit_code_text(*code)));
    }
    return {};
}

}  // namespace

std::string exit_code_text(std::uint32_t code) {
    // 2147483647 is printed in decimal, and 2147483648, the first code with bit 31 set, as
    // 0x80000000. With that bit set the hex form has eight digits without padding.
    if ((code & 0x80000000u) != 0) {
        return fmt::format("exit code: 0x{:x}", code);
    }
    return fmt::format("exit code: {}", code);
}

std::expected<void, Error> run_command(const InstanceConfig& config, const CliCommand& command) {
    // Each alternative of CliCommand::kind needs an overload here; a new subcommand without one
    // does not compile.
    struct Visitor {
        const InstanceConfig& config;
        std::expected<void, Error> operator()(const CliCommand::Login& c) const {
            return run_login(config.services, c.username);
        }
        std::expected<void, Error> operator()(const CliCommand::Install&) const {
            return run_install(config);
        }
        std::expected<void, Error> operator()(const CliCommand::Play&) const {
            return run_play(config);
        }
        std::expected<void, Error> operator()(const CliCommand::Logout&) const {
            return logout(config.services);
        }
        std::expected<void, Error> operator()(const CliCommand::Status&) const {
            return run_status(config.services);
        }
    };
    return std::visit(Visitor{config}, command.kind);
}

}  // namespace quorvale
