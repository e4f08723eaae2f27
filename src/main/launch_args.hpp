#pragma once
// Edits of the installer's launch arguments: the player's values written over the
// placeholder user's, and the installer's memory settings taken out.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

// Replaces the value after the first argument that equals `flag` exactly. Fails with
// "Minecraft launch argument {flag} is missing" or "... has no value" (the flag last).
std::expected<void, std::string> replace_game_arg(std::vector<std::string>& game_args,
                                                  std::string_view flag, std::string_view value);

// Removes every argument that begins with "-Xms" or "-Xmx"; the rest keep their order.
void drop_memory_args(std::vector<std::string>& jvm_args);

}  // namespace quorvale
