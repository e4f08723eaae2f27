#pragma once
// Read-only access to HKEY_LOCAL_MACHINE, where Java installers record themselves
// (e.g. "SOFTWARE\\JavaSoft\\JDK", values "CurrentVersion" and "JavaHome").
//
// Keys are read in the 64-bit view. Other systems have no registry: every key is absent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace windlass::platform {

// The names of the key's direct subkeys; empty when the key is absent or unreadable.
std::vector<std::string> registry_subkeys(std::string_view key);

// A REG_SZ or REG_EXPAND_SZ value (not expanded); none when the key or value is
// absent or holds another type.
std::optional<std::string> registry_string(std::string_view key, std::string_view value);

}  // namespace windlass::platform
