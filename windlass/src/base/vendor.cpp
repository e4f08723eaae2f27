/*
 * Builds request URLs by plain concatenation, so the slash rules of the base URLs in the settings
 * must hold: a missing or extra "/" goes straight into the result.
 */
#include "base/vendor.hpp"

namespace windlass::base {

std::string version_manifest_url(const BaseInstaller& installer) {
    return installer.meta_base_url + "/mc/game/version_manifest_v2.json";
}

std::string jvm_meta_manifest_url(const BaseInstaller& installer) {
    return installer.meta_base_url +
           "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";
}

// The folder is the first two characters of the hash: "ab12..." gives "ab/ab12..." after the base.
std::string asset_object_url(const BaseInstaller& installer, std::string_view hash_hex) {
    std::string url = installer.assets_base_url;
    url += hash_hex.substr(0, 2);
    url += '/';
    url += hash_hex;
    return url;
}

std::string library_url(const BaseInstaller& installer, std::string_view maven_path) {
    std::string url = installer.libraries_base_url;
    url += maven_path;
    return url;
}

}  // namespace windlass::base
