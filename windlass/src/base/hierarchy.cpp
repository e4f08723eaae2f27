/*
 * Builds the version chain from the child upwards by following inherits_from, one metadata file
 * per turn of the loop. A turn checks the id, opens and parses its file, appends an entry and
 * moves on to the parent, until a version names none. The handler is told of each stage and may
 * ask for another try at a missing file. The first error ends the load and drops the entries
 * gathered so far.
 */
#include "base/hierarchy.hpp"

#include <unordered_set>

#include "base/path_rules.hpp"
#include "base/settings.hpp"
#include "base/version_read.hpp"
#include "json/stream.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

namespace {

// A path whose parent is not a folder counts as missing too; other failures, such as denied
// access, become internal errors instead of VersionNotFound.
bool is_not_found(std::error_code code) {
    return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

fs::path utf8_path(std::string_view text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::expected<std::vector<HierarchyEntry>, BaseError> load_hierarchy(const BaseInstaller& settings,
                                                                     InstallHandler& handler) {
    if (settings.version_id.empty()) {
        return std::unexpected(BaseError(BaseError::VersionNotFound{""}));
    }
    handler.on_event(InstallEvent(InstallEvent::HierarchyStart{settings.version_id}));

    std::vector<HierarchyEntry> hierarchy;
    std::unordered_set<std::string> visited;
    std::string id = settings.version_id;
    for (;;) {
        // If a inherits from b and b from a, the third turn finds a in the set and reports the
        // loop; without this check the walk would not end.
        if (!visited.insert(id).second) {
            return std::unexpected(BaseError(BaseError::HierarchyLoop{id}));
        }
        // The id names a folder and its files: one plain name only, by Windows rules.
        if (!is_plain_name(id)) return std::unexpected(BaseError(BaseError::VersionNotFound{id}));

        fs::path dir = settings.versions_root / utf8_path(id);
        const fs::path file = dir / utf8_path(id + ".json");
        handler.on_event(InstallEvent(InstallEvent::VersionOpening{id, file}));

        auto opened = platform::open_regular_file(file);
        if (!opened && is_not_found(opened.error())) {
            // The event refers to this flag, so the handler can set it during the call. There is
            // one retry only: a second miss is final.
            bool reopen = false;
            handler.on_event(InstallEvent(InstallEvent::VersionMissing{id, file, reopen}));
            if (!reopen) return std::unexpected(BaseError(BaseError::VersionNotFound{id}));
            opened = platform::open_regular_file(file);
            if (!opened && is_not_found(opened.error())) {
                return std::unexpected(BaseError(BaseError::VersionNotFound{id}));
            }
        }
        if (!opened) {
            return std::unexpected(
                BaseError::internal(IoError{opened.error(), {}}, platform::path_text(file)));
        }

        json::FileStream stream(*opened);
        auto metadata = read_version_metadata(stream);
        opened->close();
        if (!metadata) {
            return std::unexpected(
                BaseError::internal(std::move(metadata.error()), platform::path_text(file)));
        }
        handler.on_event(InstallEvent(InstallEvent::VersionParsed{id, file}));

        // Copied out first, because the next line moves the metadata into the entry.
        std::optional<std::string> parent = metadata->inherits_from;
        hierarchy.push_back(HierarchyEntry{id, std::move(dir), std::move(*metadata)});
        if (!parent) break;
        id = std::move(*parent);
    }

    handler.on_event(InstallEvent(InstallEvent::HierarchyDone{hierarchy}));
    return hierarchy;
}

}  // namespace windlass::base
