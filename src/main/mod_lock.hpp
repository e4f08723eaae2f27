#pragma once
// The mod lock: the community's modpack as the launcher carries it (every mod with its
// side, file name, download URL, size and SHA-512), and the selection a client installs.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"

namespace quorvale {

struct Hashes {
    // 128 lower-case hexadecimal digits.
    std::string sha512;
};

struct LockedMod {
    // "client", "both" or "server"; only the first two are installed.
    std::string side;
    // The file's name in the mods folder, and the key the sync tracks the mod by.
    std::string filename;
    // Absolute HTTPS URL, used as it stands.
    std::string url;
    std::uint64_t size = 0;
    Hashes hashes;
};

struct Lock {
    std::string minecraft;
    std::string loader;
    std::vector<LockedMod> mods;  // in lock order
};

// The lock built into the program (the bytes of the build's lock file).
std::string_view embedded_mod_lock();

// Reads a lock text: one object with only whitespace around it; keys exact, unknown keys
// skipped, a known key twice or missing an error.
std::expected<Lock, windlass::json::Error> read_lock(std::string_view text);

// The mods a client installs (side exactly "client" or "both"), keyed by file name in
// ascending byte order; of two with one name the later in the lock wins.
std::map<std::string, LockedMod> client_side_mods(std::span<const LockedMod> mods);

}  // namespace quorvale
