#pragma once
// Rule lists of version documents: whether a library or a conditional argument
// applies on this machine for the features of the install.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/install_event.hpp"
#include "base/library.hpp"

namespace windlass::base {

// The launcher core serves 64-bit Windows only; rules see these texts whatever the host.
inline constexpr std::string_view kRuleOsName = "windows";
inline constexpr std::string_view kRuleOsArch = "x86_64";

// The system's version as "major.minor.build"; none when it does not tell. Asked on
// the first call, once per process.
const std::optional<std::string>& os_version();

// False for an empty list; otherwise the action of the last rule that applies (false
// when none does). A rule applies when its OS name and arch equal ours exactly, its
// version expression is found somewhere in the OS version text (never when that is
// unknown), and each of its features is enabled or not as it requires. The OS
// version is asked for only when a rule needs it.
bool check_rules(const std::vector<Rule>& rules, const Features& features);

// The same against the given OS version text.
bool check_rules(const std::vector<Rule>& rules, const Features& features,
                 std::optional<std::string_view> os_version);

}  // namespace windlass::base
