#pragma once
// A version document: one game version, as read from its JSON. Documents that
// inherit from another are held on their own; combining a chain is the
// installer's part.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/arguments.hpp"
#include "base/library.hpp"
#include "json/datetime.hpp"
#include "json/download.hpp"
#include "json/record.hpp"

namespace windlass::base {

enum class VersionType { Release, Snapshot, OldBeta, OldAlpha };

struct VersionJavaVersion {
    std::optional<std::string> component;  // the runtime component, e.g. "java-runtime-gamma"
    std::uint32_t major_version = 0;
    friend bool operator==(const VersionJavaVersion&, const VersionJavaVersion&) = default;
};

struct VersionAssetIndex {
    std::string id;
    std::uint32_t total_size = 0;
    json::Download download;
    friend bool operator==(const VersionAssetIndex&, const VersionAssetIndex&) = default;
};

struct VersionMetadata {
    std::string id;
    std::optional<VersionType> type;
    std::optional<json::DateTime> time;
    std::optional<json::DateTime> release_time;
    std::optional<std::string> inherits_from;
    std::optional<std::uint32_t> minimum_launcher_version;
    std::optional<VersionJavaVersion> java_version;
    std::optional<VersionAssetIndex> asset_index;
    std::optional<std::string> assets;
    std::optional<std::uint32_t> compliance_level;
    json::StringMap<json::Download> downloads;  // "client" is the game's jar
    std::vector<VersionLibrary> libraries;
    std::optional<std::string> main_class;
    std::optional<std::string> minecraft_arguments;  // the older, one-text game arguments
    std::optional<VersionArguments> arguments;
    json::StringMap<VersionLogging> logging;  // "client" is the one used
    friend bool operator==(const VersionMetadata&, const VersionMetadata&) = default;
};

}  // namespace windlass::base
