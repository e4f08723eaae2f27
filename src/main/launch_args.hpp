#pragma once
// Edits of the installer's launch arguments: the player's values written over the
// placeholder user's, and the installer's memory settings taken out.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "main/error.hpp"
#include "main/session.hpp"

namespace quorvale {

// Replaces the value after the first option that equals `flag` exactly. Options are
// looked for only at options' places: the element after an option (one that begins with
// "-", has no "=" and is not one of the game's value-less flags) is its value, never an
// option. Fails with "Minecraft launch argument {flag} is missing" or "... has no value"
// (the flag last).
std::expected<void, Error> replace_game_arg(std::vector<std::string>& game_args,
                                            std::string_view flag, std::string_view value);

// Removes every argument that begins with "-Xms" or "-Xmx"; the rest keep their order.
void drop_memory_args(std::vector<std::string>& jvm_args);

// The session's player written over the installer's placeholder user: the values after
// "--username", "--uuid" (the id as stored), "--accessToken" and "--userType" ("msa"), in
// this order; the first failure ends it with the list partly edited.
std::expected<void, Error> write_session_args(std::vector<std::string>& game_args,
                                              const Session& session);

// A path as UTF-8 text with forward slashes only, each ill-formed character replaced by
// U+FFFD, as the JVM takes it in "-javaagent:".
std::string agent_path_text(const std::filesystem::path& path);

// The ten JVM arguments the launcher appends: its heap sizes, the agent and the community
// server's addresses below `server_url`.
std::vector<std::string> launcher_jvm_args(std::string_view agent_path,
                                           std::string_view server_url);

}  // namespace quorvale
