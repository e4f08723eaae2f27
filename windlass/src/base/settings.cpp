/*
 * Derives the installer's directories from one main folder, by default ".minecraft" below the
 * roaming application data.
 */
#include "base/settings.hpp"

#include "platform/known_folders.hpp"

namespace windlass::base {

const std::optional<std::filesystem::path>& default_main_dir() {
    // A function-local static: concurrent first calls wait for the one computation.
    static const std::optional<std::filesystem::path> dir =
        []() -> std::optional<std::filesystem::path> {
        auto roaming = platform::roaming_app_data();
        if (!roaming) return std::nullopt;
        return *roaming / ".minecraft";
    }();
    return dir;
}

BaseInstaller::BaseInstaller()
    : BaseInstaller(default_main_dir().value_or(std::filesystem::path())) {}

// The initializers read the parameter, not the member of the same name. Members are initialized in
// declaration order, so main_root must stay declared after the other roots: its initializer moves
// the parameter away.
BaseInstaller::BaseInstaller(std::filesystem::path main_root)
    : versions_root(main_root / "versions"),
      libraries_root(main_root / "libraries"),
      assets_root(main_root / "assets"),
      jvm_root(main_root / "jvm"),
      bin_root(main_root / "bin"),
      main_root(std::move(main_root)) {}

}  // namespace windlass::base
