#pragma once
// Fetching a loader's installer jar into the working folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/install_event.hpp"
#include "json/sha1_hex.hpp"
#include "platform/file.hpp"

namespace windlass::forge {

class ForgeError;

// The digest that a repository publishes in a ".sha1" file: the first word, 40 hex digits.
std::optional<json::Sha1Digest> parse_published_sha1(std::string_view text);

// The installer jar at `file`, open for reading. A jar already there is used only when it
// matches the digest the repository publishes beside it (`url` + ".sha1"); otherwise, and
// always when none is published, it is downloaded (checked against that digest), its
// progress reaching `handler`. A 404 is InstallerNotFound with `loader_version`.
std::expected<platform::File, ForgeError> fetch_installer(const std::string& url,
                                                          const std::filesystem::path& file,
                                                          std::string_view loader_version,
                                                          base::InstallHandler& handler);

}  // namespace windlass::forge
