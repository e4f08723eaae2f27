#pragma once
// The base installer's settings: the version to install, the directories, the
// launcher's name and version, how Java is found and how strictly present files
// are checked.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace windlass::base {

class BaseError;
class InstallHandler;
struct LaunchSpec;

// How the Java runtime of an install is found.
struct JvmSelection {
    // The Java executable at this path, nothing else.
    struct Fixed {
        std::filesystem::path file;
    };
    // Only Java installations found on the system.
    struct System {};
    // Only the vendor's Java runtime.
    struct Mojang {};
    // The system first, then the vendor's runtime.
    struct SystemFirst {};
    // The vendor's runtime first, then the system.
    struct MojangFirst {};

    using Value = std::variant<Fixed, System, Mojang, SystemFirst, MojangFirst>;

    JvmSelection() : value(SystemFirst{}) {}
    template <class V>
    requires std::is_constructible_v<Value, V&&> &&
        (!std::is_same_v<std::remove_cvref_t<V>, JvmSelection>)JvmSelection(V&& v)
        : value(std::forward<V>(v)) {}

    template <class V>
    const V* get_if() const {
        return std::get_if<V>(&value);
    }

    Value value;
};

// The roaming application-data folder joined with ".minecraft"; none when that
// folder is unknown. Computed on the first call, once per process.
const std::optional<std::filesystem::path>& default_main_dir();

struct BaseInstaller {
    // Every root below default_main_dir(), or relative to the current directory
    // when that is unknown.
    BaseInstaller();
    // Every root below `main_root`.
    explicit BaseInstaller(std::filesystem::path main_root);

    // Installs version_id with its whole hierarchy below the roots and gives the record
    // that starts it (install.cpp). Every event reaches the handler on this thread.
    std::expected<LaunchSpec, BaseError> install(InstallHandler& handler) const;

    // The root of the version hierarchy.
    std::string version_id;
    // Folders named after version ids, each with the id's ".json" and ".jar".
    std::filesystem::path versions_root;
    // Maven repository layout.
    std::filesystem::path libraries_root;
    // "indexes", "objects", "log_configs" and "virtual".
    std::filesystem::path assets_root;
    // The vendor's Java runtimes.
    std::filesystem::path jvm_root;
    // Natives directories.
    std::filesystem::path bin_root;
    // The game's working directory and the parent of "resources".
    std::filesystem::path main_root;
    // Placeholders "launcher_name" and "launcher_version"; the core's own when absent.
    std::optional<std::string> launcher_name;
    std::optional<std::string> launcher_version;
    JvmSelection jvm_selection;
    // Whether files already present must match their SHA-1 too, not just their size.
    // Downloads are always checked against everything the documents name.
    bool check_asset_digests = false;
    bool check_library_digests = false;
    bool check_jvm_digests = false;

    // The game vendor's services; tests point them at a local server.
    // Metadata service (version manifest, Java runtime index), no trailing "/".
    std::string meta_base_url = "https://piston-meta.mojang.com";
    // Asset objects, ending with "/".
    std::string assets_base_url = "https://resources.download.minecraft.net/";
    // Library repository, ending with "/".
    std::string libraries_base_url = "https://libraries.minecraft.net/";
};

}  // namespace windlass::base
