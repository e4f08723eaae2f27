/*
 * Walks the hierarchy from its front for a client download, then either has check_file judge the
 * jar and pushes a batch entry, or settles for what is on disk. The returned path may name a file
 * that exists only once the batch has run.
 */
#include "base/client.hpp"

#include "base/check_file.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

std::expected<fs::path, BaseError> install_client(const std::vector<HierarchyEntry>& hierarchy,
                                                  const BaseInstaller& settings,
                                                  InstallHandler& handler, download::Batch& batch) {
    // The hierarchy must not be empty, as front() on an empty vector is undefined.
    const HierarchyEntry& root = hierarchy.front();
    const std::string name = root.id + ".jar";
    // The char8_t string makes the path read the id as UTF-8, not in the Windows code page.
    const fs::path file = root.dir / fs::path(std::u8string(name.begin(), name.end()));
    handler.on_event(InstallEvent(InstallEvent::ClientStart{}));

    const json::Download* client = nullptr;
    for (const HierarchyEntry& entry : hierarchy) {
        auto found = entry.metadata.downloads.find(std::string_view("client"));
        if (found != entry.metadata.downloads.end()) {
            client = &found->second;
            break;
        }
    }
    if (client != nullptr) {
        std::optional<json::Sha1Digest> digest;
        // Without this setting a damaged jar of the right size is kept; a queued entry carries the
        // SHA-1 either way.
        if (settings.check_library_digests) digest = client->sha1;
        auto valid = check_file(file, client->size, digest, false);
        if (!valid) return std::unexpected(std::move(valid.error()));
        if (!*valid) {
            download::Entry& queued = batch.push(client->url, file);
            queued.expected_size = client->size;
            queued.expected_sha1 = client->sha1;
        }
    } else {
        std::error_code error;
        const fs::file_status status = fs::status(file, error);
        // A failed status call counts as not existing, so the error code needs no test of its own.
        if (!fs::exists(status) || fs::is_directory(status)) {
            return std::unexpected(BaseError(BaseError::ClientNotFound{}));
        }
    }

    handler.on_event(InstallEvent(InstallEvent::ClientReady{file}));
    return file;
}

}  // namespace windlass::base
