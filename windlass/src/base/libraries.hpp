#pragma once
// The library step of an install: the libraries of the whole hierarchy resolved under
// their rules, deduplicated, checked on disk and queued for download when missing or
// damaged, and sorted into the class path and the natives.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/resolved_library.hpp"
#include "base/settings.hpp"
#include "download/entry.hpp"

namespace windlass::base {

struct LibraryFiles {
    std::vector<std::filesystem::path> classpath_files;
    std::vector<std::filesystem::path> native_files;
};

// Group, artifact, classifier and extension, whatever the version: two libraries with
// the same key are one library for deduplication.
std::string library_key(const maven::Gav& gav);

// Every library of the hierarchy, child first and in document order, that applies on
// Windows with these features; the first of each key wins.
std::vector<ResolvedLibrary> resolve_libraries(const std::vector<HierarchyEntry>& hierarchy,
                                               const Features& features);

// `root` joined with the components of a "/"- or "\"-separated relative path; the
// caller has checked the path.
std::filesystem::path join_relative(const std::filesystem::path& root, std::string_view path);

// The whole step, with its events (LibrariesStart to LibraryFilesReady); missing or
// damaged files are pushed on the batch. The client jar is not in the result.
std::expected<LibraryFiles, BaseError> install_libraries(
    const std::vector<HierarchyEntry>& hierarchy, const Features& features,
    const BaseInstaller& settings, InstallHandler& handler, download::Batch& batch);

}  // namespace windlass::base
