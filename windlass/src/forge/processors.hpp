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
#include "base/line_scanner.hpp"
#include "forge/install_profile.hpp"
#include "maven/gav.hpp"

namespace windlass::forge {

class ForgeError;

// The longest manifest line looked at, "\n" included.
inline constexpr std::size_t kManifestLineBuffer = 8192;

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

// The search for the main class of a jar manifest, over its bytes taken in pieces: the
// first line, ending at "\n", that starts with "Main-Class: " names it, trailing white
// space removed (continuation lines are not joined). Lines are held in an 8 KiB buffer;
// a longer line is not such a line, and the lines after it still count. A line that is
// not UTF-8, an empty value or the end of the text without such a line: none.
class ManifestSearch {
  public:
    // False once the answer is known.
    bool push(std::string_view bytes);
    // The answer, after the last bytes.
    std::optional<std::string> finish();

  private:
    bool look_at(const base::LineScanner::Line& line);

    base::LineScanner lines_{kManifestLineBuffer};
    std::optional<std::string> found_;
};

// The same over a whole manifest.
std::optional<std::string> main_class_from_manifest(std::string_view manifest);

// The same read from the jar's "META-INF/MANIFEST.MF" through an 8 KiB buffer; none when
// the entry is missing or unreadable. A jar that cannot be opened as an archive is an
// internal error.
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
