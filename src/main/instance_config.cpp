#include "main/instance_config.hpp"

#include "forge/settings.hpp"
#include "main/mod_lock.hpp"

namespace quorvale {

InstanceConfig compiled_instance_config() {
    InstanceConfig config;
    config.services = compiled_config();
    config.mod_lock = std::string(embedded_mod_lock());
    const windlass::forge::ForgeInstaller defaults(windlass::forge::LoaderKind::Forge, "");
    config.vendor_meta_url = defaults.mojang.meta_base_url;
    config.vendor_assets_url = defaults.mojang.assets_base_url;
    config.vendor_libraries_url = defaults.mojang.libraries_base_url;
    config.maven_central_url = defaults.mojang.maven_central_url;
    config.forge_maven_url = defaults.repositories.forge;
    config.loader_work_root = defaults.work_root;
    return config;
}

}  // namespace quorvale
