/*
 * Finds the game's logging configuration, makes sure its file is present or queued, and returns
 * the argument template with the file's path. The placeholder is left in the returned argument;
 * replace_path_placeholder fills it as a separate step. The returned file may not exist until the
 * batch has run.
 */
#include "base/logging.hpp"

#include "base/check_file.hpp"
#include "base/vendor.hpp"

namespace windlass::base {

std::expected<std::optional<LoggingConfig>, BaseError> install_logging_config(
    const BaseInstaller& installer, InstallHandler& handler,
    const std::vector<HierarchyEntry>& hierarchy, download::Batch& batch) {
    const VersionLogging* logging = nullptr;
    for (const auto& entry : hierarchy) {
        auto found = entry.metadata.logging.find("client");
        if (found != entry.metadata.logging.end()) {
            logging = &found->second;
            // The search stops at the first match, so a child version's configuration overrides
            // its parents'.
            break;
        }
    }
    if (logging == nullptr) {
        handler.on_event(InstallEvent(InstallEvent::LoggerAbsent{}));
        return std::nullopt;
    }

    const VersionLoggingFile& config = logging->file;
    handler.on_event(InstallEvent(InstallEvent::LoggerStart{config.id}));
    // The id becomes part of a file path, so it is checked before the join; on failure LoggerStart
    // has been sent but LoggerReady is not.
    auto id = check_relative_path(config.id);
    if (!id) return std::unexpected(std::move(id.error()));
    std::filesystem::path file = installer.assets_root / "log_configs" / document_path(*id);

    // The configuration is small and not covered by any digest setting: always hashed.
    auto valid = check_file(file, config.download.size, config.download.sha1, false);
    if (!valid) return std::unexpected(std::move(valid.error()));
    if (!*valid) {
        auto& entry = batch.push(config.download.url, file);
        entry.expected_size = config.download.size;
        entry.expected_sha1 = config.download.sha1;
    }

    handler.on_event(InstallEvent(InstallEvent::LoggerReady{config.id}));
    return LoggingConfig{logging->argument, std::move(file)};
}

std::string replace_path_placeholder(std::string_view argument, std::string_view path) {
    static constexpr std::string_view kPlaceholder = "${path}";
    std::string out;
    out.reserve(argument.size() + path.size());
    for (;;) {
        auto at = argument.find(kPlaceholder);
        if (at == std::string_view::npos) break;
        out += argument.substr(0, at);
        out += path;
        // For "-Dx=${path}", at is 4: "-Dx=" and the path are copied, 11 characters are dropped,
        // and the empty rest ends the loop.
        argument.remove_prefix(at + kPlaceholder.size());
    }
    out += argument;
    return out;
}

}  // namespace windlass::base
