#pragma once
// The authentication agent jar in the data directory: checked by size and SHA-256 on
// every launch, downloaded through a temporary file when missing or damaged, and never
// used unchecked.

#include <expected>
#include <filesystem>

#include "main/config.hpp"
#include "main/error.hpp"

namespace quorvale {

// "Loki-2.6.6.jar" in the data directory's "agents" folder.
std::expected<std::filesystem::path, Error> agent_path(const Config& config);

// True for a regular file of the configured size and SHA-256; false when it is missing,
// no regular file, or different. The configuration must hold a size and a digest.
std::expected<bool, Error> agent_is_valid(const Config& config, const std::filesystem::path& path);

// The agent's path, downloading it first when needed (then printing one line).
std::expected<std::filesystem::path, Error> ensure_agent(const Config& config);

}  // namespace quorvale
