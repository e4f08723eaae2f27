#pragma once
// What the instance services need to know about the outside beyond the account
// services' configuration: the mod lock and where the installer fetches from. The
// program fills it from the compiled-in settings, tests from their own.

#include <filesystem>
#include <optional>
#include <string>

#include "base/settings.hpp"
#include "main/config.hpp"

namespace quorvale {

struct InstanceConfig {
    Config services;
    // The mod lock's text (the program's: the embedded lock).
    std::string mod_lock;
    // The installer's outside services, base URLs as the core takes them (the program:
    // the core's defaults).
    std::string vendor_meta_url;
    std::string vendor_assets_url;
    std::string vendor_libraries_url;
    std::string maven_central_url;
    std::string forge_maven_url;
    // Where the loader's installer works; empty: the core's own choice.
    std::filesystem::path loader_work_root;
    // Which Java runs the game; unset: the core's default choice (tests: a fixed one).
    std::optional<windlass::base::JvmSelection> jvm_selection;
};

// The settings this program was built with.
InstanceConfig compiled_instance_config();

}  // namespace quorvale
