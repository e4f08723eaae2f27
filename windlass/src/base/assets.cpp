#include "base/assets.hpp"

#include <unordered_set>

#include "base/asset_index.hpp"
#include "base/check_file.hpp"
#include "base/check_files.hpp"
#include "base/file_copy.hpp"
#include "base/vendor.hpp"
#include "digest/digest.hpp"
#include "download/handler.hpp"
#include "json/sha1_hex.hpp"
#include "platform/file.hpp"
#include "platform/files.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace {

namespace fs = std::filesystem;

struct Sha1Hash {
    std::size_t operator()(const json::Sha1Digest& digest) const {
        // The digest is already uniform: its first bytes are hash enough.
        std::size_t out = 0;
        // On a 64-bit platform this packs 8 of the 20 bytes, first byte highest. Digests that
        // share them only collide; the set still compares them in full.
        for (std::size_t i = 0; i < sizeof out; ++i)
            out = out << 8 | digest[i];
        return out;
    }
};

// The link's name is taken already. Windows gives its own codes for that, which not every
// standard library maps to errc::file_exists.
bool already_exists(std::error_code error) {
#ifdef _WIN32
    if (error.category() == std::system_category() &&
        (error.value() == 80 || error.value() == 183)) {
        return true;
    }
#endif
    return error == std::errc::file_exists;
}

BaseError io_error(std::error_code code, std::string origin) {
    return BaseError::internal(IoError{code, {}}, std::move(origin));
}

// Folders that already exist are no error, so this can be called for each file without a check
// beforehand.
std::expected<void, BaseError> create_parent(const fs::path& file) {
    const fs::path folder = file.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return std::unexpected(io_error(error, "create dir: " + platform::path_text(folder)));
    return {};
}

// Where the index comes from: the first version, child first, that names one.
struct IndexSource {
    std::string id;
    // Points into the hierarchy passed to find_index, which therefore has to outlive this.
    const json::Download* download = nullptr;  // none: the file must be present
};

// The nearest version wins whatever kind of entry it has: a child with only a plain assets name
// hides a parent's full asset_index. Within one version the full entry goes first, as it also
// tells where to download the index.
std::optional<IndexSource> find_index(const std::vector<HierarchyEntry>& hierarchy) {
    for (const auto& entry : hierarchy) {
        const auto& metadata = entry.metadata;
        if (metadata.asset_index)
            return IndexSource{metadata.asset_index->id, &metadata.asset_index->download};
        if (metadata.assets) return IndexSource{*metadata.assets, nullptr};
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::optional<ResolvedAssets>, BaseError> install_assets(
    const BaseInstaller& installer, InstallHandler& handler,
    const std::vector<HierarchyEntry>& hierarchy, download::Batch& batch) {
    auto source = find_index(hierarchy);
    if (!source) {
        handler.on_event(InstallEvent(InstallEvent::AssetsAbsent{}));
        return std::nullopt;
    }
    const std::string& index_id = source->id;
    handler.on_event(InstallEvent(InstallEvent::AssetsStart{index_id}));
    if (auto checked = check_relative_path(index_id); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    const fs::path index_file =
        installer.assets_root / "indexes" / document_path(index_id + ".json");

    bool downloaded = false;
    if (source->download != nullptr) {
        const json::Download& remote = *source->download;
        auto valid = check_file(index_file, remote.size, remote.sha1, false);
        if (!valid) return std::unexpected(std::move(valid.error()));
        if (!*valid) {
            download::Entry entry(remote.url, index_file);
            entry.expected_size = remote.size;
            entry.expected_sha1 = remote.sha1;
            download::DownloadProgressAdapter progress(handler);
            auto result = entry.download(progress);
            if (auto* failed = std::get_if<download::EntryError>(&result)) {
                return std::unexpected(BaseError(BaseError::Download{
                    download::BatchResult::from_entry_error(std::move(*failed))}));
            }
            downloaded = true;
        }
    }

    auto opened = platform::open_regular_file(index_file);
    if (!opened) {
        if (!downloaded && (opened.error() == std::errc::no_such_file_or_directory ||
                            opened.error() == std::errc::not_a_directory)) {
            return std::unexpected(BaseError(BaseError::AssetsNotFound{index_id}));
        }
        return std::unexpected(io_error(opened.error(), platform::path_text(index_file)));
    }
    AssetIndex index;
    {
        json::FileStream stream(*opened);
        auto read = read_asset_index(stream);
        if (!read) {
            return std::unexpected(
                BaseError::internal(std::move(read.error()), platform::path_text(index_file)));
        }
        index = std::move(*read);
    }
    opened->close();
    const std::size_t object_count = index.objects.size();
    handler.on_event(InstallEvent(InstallEvent::AssetsIndexReady{index_id, object_count}));

    ResolvedAssets resolved;
    resolved.index_id = index_id;
    resolved.map_to_resources = index.map_to_resources;
    if (index.virtual_ || index.map_to_resources) {
        resolved.mapping.emplace();
        resolved.mapping->reserve(object_count);
        resolved.virtual_dir = installer.assets_root / "virtual" / document_path(index_id);
    }

    const fs::path objects_root = installer.assets_root / "objects";
    std::unordered_set<json::Sha1Digest, Sha1Hash> seen;
    seen.reserve(object_count);
    // The objects to judge, once per hash, in index order; an unsafe name ends the
    // walk, after the checks of the objects before it.
    std::vector<FileCheck> checks;
    std::vector<const AssetObject*> checked_objects;
    checks.reserve(object_count);
    checked_objects.reserve(object_count);
    std::optional<BaseError> name_error;
    std::string hex;
    for (const auto& [name, object] : index.objects) {
        hex = json::sha1_hex(object.hash);
        fs::path file = objects_root / hex.substr(0, 2) / hex;
        if (resolved.mapping) {
            auto checked = check_relative_path(name);
            if (!checked) {
                name_error = std::move(checked.error());
                break;
            }
            resolved.mapping->push_back({document_path(name), file, object.size});
        }
        if (!seen.insert(object.hash).second) continue;

        std::optional<json::Sha1Digest> expected_sha1;
        if (installer.check_asset_digests) expected_sha1 = object.hash;
        checks.push_back({std::move(file), object.size, expected_sha1, false});
        checked_objects.push_back(&object);
    }

    auto results = check_files(checks);
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!results[i]) return std::unexpected(std::move(results[i].error()));
        if (*results[i]) continue;
        const AssetObject& object = *checked_objects[i];
        auto& entry = batch.push(asset_object_url(installer, json::sha1_hex(object.hash)),
                                 std::move(checks[i].file));
        entry.expected_size = object.size;
        entry.expected_sha1 = object.hash;
    }
    if (name_error) return std::unexpected(std::move(*name_error));

    handler.on_event(InstallEvent(InstallEvent::AssetsChecked{index_id, object_count}));
    return resolved;
}

std::expected<void, BaseError> link_and_copy_assets(const fs::path& main_root,
                                                    const ResolvedAssets& assets) {
    if (!assets.mapping) return {};
    std::optional<fs::path> resources;
    if (assets.map_to_resources) resources = main_root / "resources";

    for (const AssetMapping& mapping : *assets.mapping) {
        const fs::path virtual_path = assets.virtual_dir / mapping.name;
        if (auto made = create_parent(virtual_path); !made) return made;
        if (auto error = platform::hard_link(mapping.file, virtual_path);
            error && !already_exists(error)) {
            return std::unexpected(
                io_error(error, "hard link: " + platform::path_text(mapping.file) +
                                    ", to: " + platform::path_text(virtual_path)));
        }

        if (!resources) continue;
        const fs::path copy = *resources / mapping.name;
        auto valid = check_file(copy, mapping.size, std::nullopt, false);
        if (!valid) return std::unexpected(std::move(valid.error()));
        if (*valid) continue;
        if (auto made = create_parent(copy); !made) return made;
        if (std::error_code error = replace_with_copy(mapping.file, copy)) {
            return std::unexpected(io_error(error, "copy: " + platform::path_text(mapping.file) +
                                                       ", to: " + platform::path_text(copy)));
        }
    }
    return {};
}

}  // namespace windlass::base
