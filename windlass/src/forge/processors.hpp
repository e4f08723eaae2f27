#pragma once
// The loader installer's processors: small Java programs from the profile's libraries
// that turn the game's client jar into the loader's patched files.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/install_event.hpp"
#include "forge/install_profile.hpp"
#include "maven/gav.hpp"

namespace windlass::forge {

class ForgeError;

// One value of the processors' data table.
struct InstallDataValue {
    // That coordinate's file in the libraries directory.
    struct Library {
        maven::Gav gav;
    };
    struct Literal {
        std::string text;
    };
    struct File {
        std::filesystem::path path;
    };
    using Value = std::variant<Library, Literal, File>;
    Value value;
};

using InstallDataTable = std::unordered_map<std::string, InstallDataValue>;
// The file chosen for each profile library; the first of equal coordinates wins.
using LibraryFileTable = std::unordered_map<maven::Gav, std::filesystem::path>;

// The main class that a jar manifest's "Main-Class: " line names (continuation lines are
// not joined); none without such a line or with an empty value.
std::optional<std::string> main_class_from_manifest(std::string_view manifest);

// The same read from the jar's "META-INF/MANIFEST.MF"; none when the entry is missing or
// unreadable. A jar that cannot be opened as an archive is an internal error.
std::expected<std::optional<std::string>, ForgeError> read_manifest_main_class(
    const std::filesystem::path& jar);

// One argument with "[group:artifact:version]" made a library path and "{KEY}" looked up
// in the data table ('...' quotes, "\" escapes); none when it cannot be expanded.
std::optional<std::string> expand_processor_argument(std::string_view text,
                                                     const std::filesystem::path& libraries_dir,
                                                     const InstallDataTable& data);

// The class path in the Windows search-path form: ";" between, an element holding ";"
// in double quotes; none when an element holds a double quote (no way to write it).
std::optional<std::string> join_class_path(const std::vector<std::filesystem::path>& files);

struct ProcessorRun {
    const InstallDataTable& data;
    const LibraryFileTable& libraries;
    const std::filesystem::path& libraries_dir;
    const std::filesystem::path& java;
    base::InstallHandler& handler;
    bool check_outputs = false;
    std::chrono::milliseconds time_limit = std::chrono::minutes(10);
};

// Runs the client's processors in profile order, one at a time, each waited for.
std::expected<void, ForgeError> run_processors(const std::vector<InstallProcessor>& processors,
                                               const ProcessorRun& run);

}  // namespace windlass::forge
