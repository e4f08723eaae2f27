/*
 * Runs json::read_document for each profile form, with the Record tables in install_profile.hpp
 * deciding which fields are required, optional or defaulted.
 */
#include "forge/install_profile.hpp"

namespace windlass::forge {

std::expected<ModernInstallProfile, json::JsonPathError> read_modern_install_profile(
    json::ByteStream& in) {
    return json::read_document<ModernInstallProfile>(in);
}

std::expected<LegacyInstallProfile, json::JsonPathError> read_legacy_install_profile(
    json::ByteStream& in) {
    return json::read_document<LegacyInstallProfile>(in);
}

}  // namespace windlass::forge
