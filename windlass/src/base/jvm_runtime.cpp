/*
 * Prepares a vendor runtime in three stages: the runtime index leads to a component's manifest,
 * the manifest's entries become directories, file checks and links, and the results of the checks
 * decide what is queued. Index and manifest are downloaded at once because the later stages read
 * them, while the runtime's own files only go on the caller's batch. The returned record therefore
 * describes a runtime that is complete only after that batch has run and the links have been made.
 */
#include "base/jvm_runtime.hpp"

#include <unordered_set>
#include <variant>
#include <vector>

#include "base/check_file.hpp"
#include "base/check_files.hpp"
#include "base/jvm_manifest.hpp"
#include "base/path_rules.hpp"
#include "base/vendor.hpp"
#include "download/handler.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace {

namespace fs = std::filesystem;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The components between separators, empty ones included.
std::vector<std::string_view> split_components(std::string_view path) {
    // The loop goes one step past the end so that the last component is pushed as well: "a//b"
    // gives "a", "" and "b", and an empty path gives one empty component.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at == path.size() || is_separator(path[at])) {
            out.push_back(path.substr(start, at - start));
            start = at + 1;
        }
    }
    return out;
}

// The path as a key: lexically normal, without a trailing separator.
fs::path comparable(const fs::path& path) {
    // Normalising "a/b/" keeps the trailing separator, which shows as an empty filename, and
    // parent_path then gives "a/b". A bare root has no relative part and is left as it is.
    fs::path out = path.lexically_normal();
    if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
    return out;
}

BaseError download_error(download::EntryError error) {
    return BaseError(
        BaseError::Download{download::BatchResult::from_entry_error(std::move(error))});
}

}  // namespace

// Walks the target on a stack of folder names, starting in the link's folder. For the link
// "bin/a.dll", the target "../lib/b.dll" pops "bin", pushes "lib" and "b.dll" and is accepted,
// whereas "../../b.dll" finds the stack empty at its second ".." and is refused. The check is
// purely lexical and touches no disk.
bool jvm_link_stays_inside(std::string_view link_path, std::string_view target) {
    if (target.empty() || is_separator(target.front())) return false;
    // The folders from the runtime's directory down to the link's own.
    std::vector<std::string_view> folders;
    for (auto component : split_components(link_path)) {
        if (component.empty() || component == ".") continue;
        if (component == "..") return false;
        folders.push_back(component);
    }
    // A link path made only of empty and "." components names no link, and the pop below needs at
    // least one element.
    if (folders.empty()) return false;
    folders.pop_back();  // the link's own name
    for (auto component : split_components(target)) {
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (folders.empty()) return false;
            folders.pop_back();
            continue;
        }
        // No drive, stream, device, or name that Windows would strip into "..".
        if (!is_plain_name(component)) return false;
        folders.push_back(component);
    }
    // The runtime's directory itself is no file to link to.
    return !folders.empty();
}

std::expected<std::optional<JvmRecord>, BaseError> install_mojang_jvm(
    const BaseInstaller& installer, InstallHandler& handler, std::string_view component,
    download::Batch& batch) {
    download::DownloadProgressAdapter progress(handler);

    // The runtime index, revalidated through the cache rather than fetched again.
    auto index_entry = download::Entry::new_cached(jvm_meta_manifest_url(installer));
    // The index is parsed through the handle that the download leaves open, not by opening the
    // file again; a success without a handle is reported as an error below.
    index_entry.keep_open = true;
    auto index_result = index_entry.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&index_result)) {
        return std::unexpected(download_error(std::move(*failed)));
    }
    auto& index_success = std::get<download::EntrySuccess>(index_result);
    JvmMetaManifest index;
    {
        if (!index_success.inner.handle) {
            return std::unexpected(BaseError::internal(
                IoError{std::make_error_code(std::errc::bad_file_descriptor), {}},
                platform::path_text(index_success.core.file)));
        }
        json::FileStream stream(*index_success.inner.handle);
        auto read = read_jvm_meta_manifest(stream);
        if (!read) {
            return std::unexpected(BaseError::internal(
                std::move(read.error()), platform::path_text(index_success.core.file)));
        }
        index = std::move(*read);
        index_success.inner.handle->close();
    }

    // A missing platform or component is an answer and not a failure: the caller gets an empty
    // optional and may go on to search the system.
    auto platform_entry = index.find(kJvmPlatform);
    if (platform_entry == index.end()) {
        handler.on_event(InstallEvent(InstallEvent::JvmPlatformMissing{}));
        return std::nullopt;
    }
    // The component names a folder and a file of jvm_root: one plain name or nothing.
    auto component_entry = is_plain_name(component) ? platform_entry->second.find(component)
                                                    : platform_entry->second.end();
    if (component_entry == platform_entry->second.end() || component_entry->second.empty()) {
        handler.on_event(InstallEvent(InstallEvent::JvmComponentMissing{}));
        return std::nullopt;
    }
    // The first listed variant is used. This is a reference into index, which must stay alive and
    // unchanged until the version name is copied into the record at the end.
    const JvmMetaManifestVariant& variant = component_entry->second.front();

    const fs::path runtime_dir = installer.jvm_root / document_path(component);
    const fs::path manifest_file =
        installer.jvm_root / document_path(std::string(component) + ".json");
    // A manifest on disk that still matches the index's size and SHA-1 is reused, so a repeated
    // install downloads it only when it is missing, damaged or replaced by the vendor.
    auto valid = check_file(manifest_file, variant.manifest.size, variant.manifest.sha1, false);
    if (!valid) return std::unexpected(std::move(valid.error()));
    if (!*valid) {
        download::Entry entry(variant.manifest.url, manifest_file);
        entry.expected_size = variant.manifest.size;
        entry.expected_sha1 = variant.manifest.sha1;
        auto result = entry.download(progress);
        if (auto* failed = std::get_if<download::EntryError>(&result)) {
            return std::unexpected(download_error(std::move(*failed)));
        }
    }

    JvmManifest manifest;
    {
        auto opened = platform::open_regular_file(manifest_file);
        if (!opened) {
            return std::unexpected(BaseError::internal(IoError{opened.error(), {}},
                                                       platform::path_text(manifest_file)));
        }
        json::FileStream stream(*opened);
        auto read = read_jvm_manifest(stream);
        if (!read) {
            return std::unexpected(
                BaseError::internal(std::move(read.error()), platform::path_text(manifest_file)));
        }
        manifest = std::move(*read);
    }

    // The files are judged together; directories are made and files queued afterwards
    // in manifest order, and the first unsafe path or link ends the walk after what
    // comes before it.
    std::vector<JvmLink> links;
    // checks, check_remotes and, later, results run in parallel: index i means the same file in
    // each. Both vectors must be pushed to together, or a file would be queued with another file's
    // URL and digest.
    std::vector<FileCheck> checks;
    // Points into manifest.files, so the manifest must not be changed or moved while the steps are
    // worked through.
    std::vector<const json::Download*> check_remotes;
    // Keeps the manifest's order across both kinds. With a directory, a file and another file, the
    // steps are the directory's path, 0 and 1.
    std::vector<std::variant<fs::path, std::size_t>> steps;  // a directory, or a check
    std::optional<BaseError> walk_error;
    for (const auto& [path, file] : manifest.files) {
        auto checked = check_relative_path(path);
        if (!checked) {
            // Kept for later instead of returned, so that the entries before this one are still
            // handled and an error among them is reported first.
            walk_error = std::move(checked.error());
            break;
        }
        fs::path target = runtime_dir / document_path(path);
        if (std::holds_alternative<JvmManifestFile::Directory>(file.value)) {
            steps.emplace_back(std::move(target));
        } else if (auto* regular = std::get_if<JvmManifestFile::File>(&file.value)) {
            const json::Download& raw = regular->downloads.raw;
            std::optional<json::Sha1Digest> expected_sha1;
            // Without check_jvm_digests a file already on disk is judged without its digest, which
            // saves hashing the whole runtime; a file that is downloaded is still given its SHA-1
            // below.
            if (installer.check_jvm_digests) expected_sha1 = raw.sha1;
            steps.emplace_back(checks.size());
            checks.push_back({std::move(target), raw.size, expected_sha1, false});
            check_remotes.push_back(&raw);
        } else {
            const auto& link = std::get<JvmManifestFile::Link>(file.value);
            // A link is a second name of the file it targets: one outside the runtime
            // would expose any file of the computer under the runtime's folder.
            if (!jvm_link_stays_inside(path, link.target)) {
                walk_error = BaseError::internal(
                    IoError{std::make_error_code(std::errc::invalid_argument),
                            "link target leaves the runtime directory"},
                    "hard link: " + link.target + ", to: " + platform::path_text(target));
                break;
            }
            links.push_back({std::move(target), link.target});
        }
    }

    auto results = check_files(checks);
    // A directory made above a file's path, or at it, can change that file's answer:
    // such a file is judged again once the directory is there.
    std::unordered_set<fs::path::string_type> made;
    const fs::path runtime_key = comparable(runtime_dir);
    for (auto& step : steps) {
        if (auto* folder = std::get_if<fs::path>(&step)) {
            std::error_code error;
            fs::create_directories(*folder, error);
            if (error) {
                return std::unexpected(BaseError::internal(
                    IoError{error, {}}, "create dir: " + platform::path_text(*folder)));
            }
            // Records the folder and its parents up to the runtime's directory. Once a path is
            // already in the set, its parents are there too, so the climb can stop. The test for a
            // relative part ends the climb at the root if the runtime's directory is never met.
            for (fs::path at = comparable(*folder); at != runtime_key && at.has_relative_path();
                 at = at.parent_path()) {
                if (!made.insert(at.native()).second) break;
            }
            continue;
        }
        const std::size_t i = std::get<std::size_t>(step);
        FileCheck& check = checks[i];
        if (!results[i]) return std::unexpected(std::move(results[i].error()));
        // The first answers were all taken before any directory of this walk was made, so one for
        // a path that is now a directory may be out of date.
        if (made.contains(comparable(check.file).native())) {
            auto again =
                check_file(check.file, check.expected_size, check.expected_sha1, check.missing_ok);
            if (!again) return std::unexpected(std::move(again.error()));
            results[i] = *again;
        }
        if (*results[i]) continue;
        const json::Download& raw = *check_remotes[i];
        // The check's path is moved away here, which is fine because each check belongs to exactly
        // one step and is not looked at again.
        auto& entry = batch.push(raw.url, std::move(check.file));
        entry.expected_size = raw.size;
        entry.expected_sha1 = raw.sha1;
    }
    // Files queued before the bad entry stay on the batch, so a caller that gets this error should
    // not take the batch as untouched.
    if (walk_error) return std::unexpected(std::move(*walk_error));

    JvmRecord record;
    record.file = runtime_dir / "bin" / "javaw.exe";
    record.version = variant.version.name;
    // The version is the vendor's name for it and no probe is run: the files may not be there yet.
    // Compatibility is taken from the component having been chosen for the requirement.
    record.compatible = true;
    record.links = std::move(links);
    return record;
}

}  // namespace windlass::base
