/*
 * Turns the hierarchy's library declarations into files on disk and downloads. Resolution picks
 * one coordinate per library, drops those that do not apply or repeat a key, and finds where each
 * can be fetched. The install step then places each under the libraries root, checks the fetchable
 * ones as a group, and queues those that fail the check. A library with no remote must already be
 * there. Files are listed in the result whether or not they still wait for download, so the batch
 * has to run before they are used.
 */
#include "base/libraries.hpp"

#include <unordered_set>

#include "base/check_file.hpp"
#include "base/check_files.hpp"
#include "base/rules.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

namespace {

// The natives classifier for Windows, with the first "${arch}" made "64"; none when the
// library has natives but none for Windows.
std::optional<std::string> windows_classifier(const json::StringMap<std::string>& natives) {
    // Only the classifier text is made here: "natives-${arch}" becomes "natives-64", and a text
    // without the placeholder is kept as it is.
    auto found = natives.find(std::string_view(kRuleOsName));
    if (found == natives.end()) return std::nullopt;
    std::string classifier = found->second;
    static constexpr std::string_view arch = "${arch}";
    if (auto at = classifier.find(arch); at != std::string::npos) {
        classifier.replace(at, arch.size(), "64");
    }
    return classifier;
}

// Picks the download entry by the classifier for natives and the artifact otherwise, and falls
// back to the repository base when there is none. relative_path is written only when an entry was
// chosen; after the fallback it stays empty and the coordinate's path applies.
std::optional<json::Download> remote_of(const VersionLibrary& library, const maven::Gav& gav,
                                        bool is_natives,
                                        std::optional<std::string>& relative_path) {
    const VersionLibraryDownload* chosen = nullptr;
    if (is_natives) {
        if (auto classifier = gav.classifier()) {
            auto found = library.downloads.classifiers.find(*classifier);
            if (found != library.downloads.classifiers.end()) chosen = &found->second;
        }
    } else if (library.downloads.artifact) {
        chosen = &*library.downloads.artifact;
    }
    std::optional<json::Download> remote;
    if (chosen != nullptr) {
        relative_path = chosen->path;
        remote = chosen->download;
    } else if (library.url) {
        std::string url = *library.url;
        // The coordinate's path is appended directly, so the base must end in exactly one added or
        // existing slash.
        if (url.empty() || url.back() != '/') url += '/';
        gav.append_url_path(url);
        remote = json::Download{std::move(url), std::nullopt, std::nullopt};
    }
    // An entry with an empty URL counts as having no remote, but its relative_path stays set, so
    // the file is then looked for at that path.
    if (remote && remote->url.empty()) remote.reset();
    return remote;
}

}  // namespace

std::string library_key(const maven::Gav& gav) {
    // A fixed "-" takes the version's place, so versions 1.0 and 2.0 of one artifact share a key.
    // If that coordinate cannot be built, the full text with its version is the key.
    if (auto key =
            maven::Gav::make(gav.group(), gav.artifact(), "-", gav.classifier(), gav.extension())) {
        return std::string(key->as_str());
    }
    return std::string(gav.as_str());
}

std::vector<ResolvedLibrary> resolve_libraries(const std::vector<HierarchyEntry>& hierarchy,
                                               const Features& features) {
    std::vector<ResolvedLibrary> resolved;
    std::unordered_set<std::string> keys;
    for (const HierarchyEntry& entry : hierarchy) {
        for (const VersionLibrary& library : entry.metadata.libraries) {
            std::optional<maven::Gav> gav;
            if (library.natives) {
                auto classifier = windows_classifier(*library.natives);
                if (!classifier) continue;
                gav = library.name.with_classifier(*classifier);
                if (!gav) continue;
            } else {
                gav = library.name;
            }
            if (library.rules && !check_rules(*library.rules, features)) continue;
            // The key is taken only after the rules have passed, so a library they switch off does
            // not hide a later one with the same key.
            if (!keys.insert(library_key(*gav)).second) continue;

            ResolvedLibrary record{*gav, std::nullopt, std::nullopt, library.natives.has_value()};
            record.remote = remote_of(library, record.gav, record.is_natives, record.relative_path);
            resolved.push_back(std::move(record));
        }
    }
    return resolved;
}

fs::path join_relative(const fs::path& root, std::string_view path) {
    fs::path out = root;
    std::size_t start = 0;
    // Empty and "." components vanish: "a//./b" gives root/a/b. The loop ends because start
    // becomes size + 1 after the last component. Nothing here stops "..", hence the need for a
    // prior check.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // The u8string makes the bytes read as UTF-8, not in the system's narrow encoding.
        if (!part.empty() && part != ".") out /= fs::path(std::u8string(part.begin(), part.end()));
        start = end + 1;
    }
    return out;
}

std::expected<LibraryFiles, BaseError> install_libraries(
    const std::vector<HierarchyEntry>& hierarchy, const Features& features,
    const BaseInstaller& settings, InstallHandler& handler, download::Batch& batch) {
    handler.on_event(InstallEvent(InstallEvent::LibrariesStart{}));
    std::vector<ResolvedLibrary> libraries = resolve_libraries(hierarchy, features);
    handler.on_event(InstallEvent(InstallEvent::LibrariesFiltering{libraries}));
    handler.on_event(InstallEvent(InstallEvent::LibrariesReady{libraries}));

    // The files with a download are judged together, in library order; the first
    // unsafe path or missing local file ends the walk after the checks before it.
    LibraryFiles files;
    std::vector<FileCheck> checks;
    // Runs parallel to checks: entry i of both is the same library. The pointers lead into
    // libraries, which must not grow or be reassigned until the downloads are queued.
    std::vector<const json::Download*> check_remotes;
    std::optional<BaseError> walk_error;
    for (ResolvedLibrary& library : libraries) {
        fs::path file;
        if (library.relative_path) {
            auto checked = check_relative_path(*library.relative_path);
            if (!checked) {
                walk_error = std::move(checked.error());
                break;
            }
            file = join_relative(settings.libraries_root, *library.relative_path);
        } else {
            file = settings.libraries_root / library.gav.file_path();
        }

        if (library.remote) {
            const json::Download& remote = *library.remote;
            std::optional<json::Sha1Digest> digest;
            // With digest checks off, a present file is compared without a digest, yet the queued
            // download below still expects one.
            if (settings.check_library_digests) digest = remote.sha1;
            checks.push_back({file, remote.size, digest, false});
            check_remotes.push_back(&remote);
        } else {
            std::error_code error;
            const fs::file_status status = fs::status(file, error);
            // A status call that fails yields a status that does not exist, so an unreadable path
            // is reported as not found too.
            if (!fs::exists(status) || fs::is_directory(status)) {
                walk_error = BaseError(BaseError::LibraryNotFound{library.gav});
                break;
            }
        }
        (library.is_natives ? files.native_files : files.classpath_files)
            .push_back(std::move(file));
    }

    auto results = check_files(checks);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        // An error from a check wins over walk_error, and entries pushed before it stay on the
        // batch.
        if (!results[i]) return std::unexpected(std::move(results[i].error()));
        if (*results[i]) continue;
        const json::Download& remote = *check_remotes[i];
        // The path can be moved out because files holds its own copy.
        download::Entry& queued = batch.push(remote.url, std::move(checks[i].file));
        queued.expected_size = remote.size;
        queued.expected_sha1 = remote.sha1;
    }
    if (walk_error) return std::unexpected(std::move(*walk_error));

    handler.on_event(InstallEvent(
        InstallEvent::LibraryFilesFiltering{files.classpath_files, files.native_files}));
    handler.on_event(
        InstallEvent(InstallEvent::LibraryFilesReady{files.classpath_files, files.native_files}));
    return files;
}

}  // namespace windlass::base
