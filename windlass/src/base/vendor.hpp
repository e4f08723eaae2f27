#pragma once
// The requests the installer makes of the game vendor's services, built from the base
// URLs of the settings.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/settings.hpp"

namespace windlass::base {

// The vendor's Java runtimes are looked up for this platform only: the launcher is a
// 64-bit Windows program, also when a test build runs elsewhere.
inline constexpr std::string_view kJvmPlatform = "windows-x64";

// A path that a document gives as UTF-8 text (path(std::string) would read it in the
// narrow code page on Windows). Documents separate with "/", which Windows takes too.
inline std::filesystem::path document_path(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The version manifest, read through the download cache.
std::string version_manifest_url(const BaseInstaller& installer);

// The index of the vendor's Java runtimes, read through the download cache.
std::string jvm_meta_manifest_url(const BaseInstaller& installer);

// One asset object, by its SHA-1 as 40 lower-case hexadecimal characters.
std::string asset_object_url(const BaseInstaller& installer, std::string_view hash_hex);

// A library jar of the vendor's repository, by its maven path ("g/r/o/u/p/a/v/a-v.jar").
std::string library_url(const BaseInstaller& installer, std::string_view maven_path);

}  // namespace windlass::base
