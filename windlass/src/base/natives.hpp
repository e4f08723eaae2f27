#pragma once
// The natives directory of an install: named after the exact set of library files,
// filled with the native libraries of the natives jars and the plain native files.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/install_event.hpp"
#include "base/libraries.hpp"
#include "base/settings.hpp"

namespace windlass::base {

// The namespace of the directory names' version-5 UUIDs.
inline constexpr std::string_view kNativesNamespace = "8df5a464-38de-11ec-aa66-3fd636ee2ed7";

// "<version_id>-<uuid>", the UUID over the bytes of every path, class path first.
std::string natives_directory_name(std::string_view version_id, const LibraryFiles& files);

// The name a plain native file is copied under: cut after its last dot-separated part
// "so" that is not the first ("libx.so.1.2" -> "libx.so").
std::string native_copy_name(std::string_view file_name);

// Canonicalises both lists in place, creates bin_root/<name>, extracts the "dll", "so"
// and "dylib" entries of every natives jar or zip flat into it (entries whose names
// would leave it are skipped) and copies the other native files; then sends
// NativesExtracted. Gives the directory (not canonicalised).
std::expected<std::filesystem::path, BaseError> extract_natives(const BaseInstaller& settings,
                                                                InstallHandler& handler,
                                                                LibraryFiles& files);

}  // namespace windlass::base
