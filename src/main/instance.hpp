#pragma once
// The community's one game setup, from a signed-in player to a running game: the
// instance installed (mods folder, Minecraft 1.20.1, Forge 47.4.28), its launch record
// given the player's session, the agent and the community server's addresses, and the
// game started.

#include <expected>
#include <string>
#include <string_view>

#include "base/launch_record.hpp"
#include "main/error.hpp"
#include "main/instance_config.hpp"
#include "main/session.hpp"

namespace quorvale {

inline constexpr std::string_view kForgeVersion = "1.20.1-47.4.28";
inline constexpr std::uint16_t kGameServerPort = 25565;

// The host name of a base URL ("https://host[:port]"), without the port.
std::string server_host(std::string_view base_url);

// Syncs the mods folder, then installs the game and its loader in the instance directory
// (the data directory's "minecraft"). Prints progress on standard output and, when
// downloads failed, one "Download failed: ..." line per file on standard error; the error
// then carries the same lines as its details.
std::expected<windlass::base::LaunchSpec, Error> install_instance(const InstanceConfig& config);

// The whole play path: the session loaded and refreshed, the instance installed and
// prepared, the game started and left running.
std::expected<void, Error> start_game(const InstanceConfig& config);

}  // namespace quorvale
