#pragma once
// The Mojang layer's own work on an install, each piece usable alone: the default
// offline user, its placeholders in the launch arguments, quick play and window size,
// the fixes for old game versions, and the authlib and LWJGL library fixes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/install_event.hpp"
#include "base/launch_record.hpp"
#include "base/resolved_library.hpp"
#include "moj/settings.hpp"

namespace windlass::moj {

// The namespace of the name-based UUID of the default offline user.
Uuid default_user_namespace();

// With no UUID or no name, the user becomes the offline player named after the host
// (its version-5 UUID under default_user_namespace()); an unknown host name counts as
// the empty name. A user with both is left alone.
void ensure_user(MojangInstaller& installer, const std::optional<std::string>& host_name);

// The value providers of the launch arguments' placeholders: a text, or none when the
// name is not theirs.
std::optional<std::string> auth_argument_value(const MojangInstaller& installer,
                                               std::string_view name);
std::optional<std::string> resolution_argument_value(std::pair<std::uint16_t, std::uint16_t> size,
                                                     std::string_view name);
std::optional<std::string> quick_play_argument_value(const QuickPlay& target,
                                                     std::string_view name);

using ArgumentValue = std::function<std::optional<std::string>(std::string_view)>;
// The base layer's replace_arguments, counting the placeholders replaced.
std::size_t replace_placeholders(std::vector<std::string>& texts, const ArgumentValue& value);

// The port of the legacy proxy for an old root version id; none for the others.
std::optional<std::uint16_t> legacy_proxy_port(std::string_view root_version_id);
// Alpha and beta versions need the legacy merge sort.
bool needs_legacy_merge_sort(std::string_view root_version_id);

// The launch arguments finished for the user, quick play, the old-version fixes, the
// window size and the two game options; the events of these steps go to `handler`.
void finish_launch_arguments(base::LaunchSpec& spec, const MojangInstaller& installer,
                             std::string_view root_version_id, base::InstallHandler& handler);

// The authlib version that the upgrade replaces, and the one it brings.
inline constexpr std::string_view kAuthlibOld = "2.1.28";
inline constexpr std::string_view kAuthlibNew = "2.2.30";

// Rewrites the first com.mojang:authlib:2.1.28 (no classifier, jar) to 2.2.30 from the
// vendor's library repository (`library_repository` ends with "/"), expected with the
// jar's size and SHA-1. Whether it did.
bool upgrade_authlib(std::vector<base::ResolvedLibrary>& libraries,
                     std::string_view library_repository, std::uint32_t size,
                     const json::Sha1Digest& sha1);

// Whether the LWJGL override names a version the fix supports (3.2.3, or 3.N with N > 2).
bool is_supported_lwjgl_override(std::string_view version);
// Moves the org.lwjgl libraries to the override version from Maven Central (its base URL,
// without "/maven2"), with natives-windows class-path jars appended; classifier jars of
// the old version are dropped. The version must be supported.
void override_lwjgl(std::vector<base::ResolvedLibrary>& libraries, std::string_view version,
                    std::string_view maven_central);

}  // namespace windlass::moj
