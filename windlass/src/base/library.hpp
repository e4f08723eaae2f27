#pragma once
// The libraries of a version document and the rules that switch a library, or a
// conditional argument, on or off for the machine the game runs on.

#include <optional>
#include <string>
#include <vector>

#include "json/download.hpp"
#include "json/record.hpp"
#include "json/regex.hpp"
#include "maven/gav.hpp"

namespace windlass::base {

enum class RuleAction { Allow, Disallow };

// Every field empty matches any system; an absent "os" reads as this value too.
struct RuleOs {
    std::optional<std::string> name;
    std::optional<std::string> arch;
    std::optional<json::Regex> version;  // matched against the host's OS version text
    friend bool operator==(const RuleOs&, const RuleOs&) = default;
};

struct Rule {
    RuleAction action = RuleAction::Allow;
    RuleOs os;
    json::StringMap<bool> features;  // feature name to the state it must have
    friend bool operator==(const Rule&, const Rule&) = default;
};

// One downloadable file of a library: its place below the libraries folder and
// where to fetch it.
struct VersionLibraryDownload {
    std::optional<std::string> path;  // "/"-separated; none: the coordinate's path
    json::Download download;
    friend bool operator==(const VersionLibraryDownload&, const VersionLibraryDownload&) = default;
};

struct VersionLibraryDownloads {
    std::optional<VersionLibraryDownload> artifact;
    json::StringMap<VersionLibraryDownload> classifiers;
    friend bool operator==(const VersionLibraryDownloads&,
                           const VersionLibraryDownloads&) = default;
};

struct VersionLibrary {
    maven::Gav name;
    VersionLibraryDownloads downloads;
    // Operating-system name to a key of `downloads.classifiers` (may hold "${arch}").
    std::optional<json::StringMap<std::string>> natives;
    // Absent and empty differ: an empty list never allows the library.
    std::optional<std::vector<Rule>> rules;
    std::optional<std::string> url;  // repository base, for libraries without an artifact
    friend bool operator==(const VersionLibrary&, const VersionLibrary&) = default;
};

}  // namespace windlass::base
