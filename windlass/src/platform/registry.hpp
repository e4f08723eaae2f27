#pragma once
// Read-only access to HKEY_LOCAL_MACHINE, where Java installers record themselves
// (e.g. "SOFTWARE\\JavaSoft\\JDK", values "CurrentVersion" and "JavaHome").
//
// Keys are read in the 64-bit view. Other systems have no registry: there an in-memory
// table stands in its place, empty unless a test fills it, so that the Windows behaviour
// of its readers can be exercised anywhere.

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

#ifndef _WIN32
// The stand-in table. Key paths are "\\"-separated below HKEY_LOCAL_MACHINE; keys and
// value names compare ignoring ASCII case, as in the registry, and subkeys enumerate in
// that order. Setting a value creates its key and the key's ancestors. Thread-safe.
void registry_table_set_string(std::string_view key, std::string_view value, std::string data);
void registry_table_add_key(std::string_view key);
void registry_table_clear();
#endif

}  // namespace windlass::platform
