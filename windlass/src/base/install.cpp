/*
 * Turns a version id into a LaunchSpec by running the install steps in a fixed order, each
 * returning early on its error. The steps before the main class judge what is needed and fill one
 * shared batch, which is then downloaded in one go. Natives, asset layouts and runtime links come
 * after that download because they work on the files it brings. The handler can steer the run
 * through the events, and the hierarchy loaded at the start stays alive to the end, as later
 * values point into it.
 */
#include "base/install.hpp"

#include <utility>

#include "base/assets.hpp"
#include "base/canonical.hpp"
#include "base/client.hpp"
#include "base/hierarchy.hpp"
#include "base/jvm_select.hpp"
#include "base/launch_args.hpp"
#include "base/libraries.hpp"
#include "base/logging.hpp"
#include "base/natives.hpp"
#include "base/vendor.hpp"
#include "download/handler.hpp"
#include "platform/files.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

// Has to run after the batch download, since a hard link needs its source file to exist. The first
// failure ends the loop and leaves the links made before it in place.
std::expected<void, BaseError> create_jvm_links(const JvmRecord& jvm) {
    if (!jvm.links) return {};
    for (const JvmLink& link : *jvm.links) {
        // The target counts from the link's own folder: a link at legal/x/LICENSE with target
        // ../y/LICENSE takes its source from legal/y/LICENSE.
        const fs::path source = link.file.parent_path() / document_path(link.target);
        const std::error_code error = platform::hard_link(source, link.file);
        // An existing link file is the normal case when an install is repeated.
        if (!error || error == std::errc::file_exists) continue;
        return std::unexpected(BaseError::internal(
            IoError{error, {}},
            "hard link: " + link.target + ", to: " + platform::path_text(link.file)));
    }
    return {};
}

std::expected<LaunchSpec, BaseError> BaseInstaller::install(InstallHandler& handler) const {
    const BaseInstaller& settings = *this;

    // 1. Features.
    Features features;
    // The set starts empty and the handler may add names to it here; the next event shows the
    // result that the library and argument steps then use.
    handler.on_event(InstallEvent(InstallEvent::FeaturesFiltering{features}));
    handler.on_event(InstallEvent(InstallEvent::FeaturesReady{features}));

    // 2. The version hierarchy.
    auto loaded = load_hierarchy(settings, handler);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // Later steps borrow from this list, and main_class points into it, so it must not be changed
    // or moved before the return.
    const std::vector<HierarchyEntry>& hierarchy = *loaded;

    download::Batch batch;

    // 3. The client jar.
    auto client = install_client(hierarchy, settings, handler, batch);
    if (!client) return std::unexpected(std::move(client.error()));

    // 4. Libraries; the client jar goes last after "arguments", first before them.
    auto libraries = install_libraries(hierarchy, features, settings, handler, batch);
    if (!libraries) return std::unexpected(std::move(libraries.error()));
    LibraryFiles& files = *libraries;
    // One version with "arguments" anywhere in the chain decides for the whole classpath, so a
    // child without them still gets the client jar last if its parent has them.
    bool any_arguments = false;
    for (const HierarchyEntry& entry : hierarchy)
        any_arguments = any_arguments || entry.metadata.arguments.has_value();
    if (any_arguments) {
        files.classpath_files.push_back(*client);
    } else {
        files.classpath_files.insert(files.classpath_files.begin(), *client);
    }

    // 5. Logging configuration.
    auto logging = install_logging_config(settings, handler, hierarchy, batch);
    if (!logging) return std::unexpected(std::move(logging.error()));

    // 6. Assets.
    auto assets = install_assets(settings, handler, hierarchy, batch);
    if (!assets) return std::unexpected(std::move(assets.error()));

    // 7. The Java runtime.
    auto jvm = select_jvm(settings, handler, hierarchy, batch);
    if (!jvm) return std::unexpected(std::move(jvm.error()));

    // 8. The main class, known before anything of the batch is fetched.
    const std::string* main_class = nullptr;
    for (const HierarchyEntry& entry : hierarchy) {
        if (entry.metadata.main_class) {
            main_class = &*entry.metadata.main_class;
            break;
        }
    }
    if (main_class == nullptr) return std::unexpected(BaseError(BaseError::MainClassNotFound{}));

    // 9. One download of everything missing or damaged.
    if (batch.len() > 0) {
        // Set by the handler through the event. With an empty batch neither download event is
        // sent, and there is nothing to cancel.
        bool abort = false;
        handler.on_event(InstallEvent(InstallEvent::ResourcesDownloading{abort}));
        if (abort) return std::unexpected(BaseError(BaseError::DownloadResourcesCancelled{}));
        download::DownloadProgressAdapter progress(handler);
        auto result = batch.download(progress);
        if (!result)
            return std::unexpected(
                BaseError::internal(std::move(result.error()), "download resources"));
        // The download as a whole can succeed while single entries fail; the complete result goes
        // into the error so that the caller can see which.
        if (!result->errors.empty()) {
            return std::unexpected(BaseError(BaseError::Download{std::move(*result)}));
        }
        handler.on_event(InstallEvent(InstallEvent::ResourcesDownloaded{}));
    }

    // 10. Natives.
    auto natives = extract_natives(settings, handler, files);
    if (!natives) return std::unexpected(std::move(natives.error()));

    // 11. Asset layouts.
    if (*assets) {
        // Assets are optional: a hierarchy without them gives an empty value here, and the layout
        // step is skipped.
        if (auto laid = link_and_copy_assets(settings.main_root, **assets); !laid) {
            return std::unexpected(std::move(laid.error()));
        }
    }

    // 12. Runtime links.
    if (auto linked = create_jvm_links(*jvm); !linked)
        return std::unexpected(std::move(linked.error()));

    // 13. Argument lists, the logging argument last among the JVM's.
    ArgumentLists arguments = collect_arguments(hierarchy, features);
    if (*logging) {
        // The configuration file may have come with the batch, so its path is made canonical only
        // now.
        auto config = canonicalize_path((*logging)->file);
        if (!config) return std::unexpected(std::move(config.error()));
        arguments.jvm.push_back(
            replace_path_placeholder((*logging)->argument, argument_path_text(*config)));
    }

    // 14. Canonical paths.
    auto natives_dir = canonicalize_path(*natives);
    if (!natives_dir) return std::unexpected(std::move(natives_dir.error()));
    auto main_root = canonicalize_path(settings.main_root);
    if (!main_root) return std::unexpected(std::move(main_root.error()));
    auto libraries_root = canonicalize_path(settings.libraries_root);
    if (!libraries_root) return std::unexpected(std::move(libraries_root.error()));
    auto assets_root = canonicalize_path(settings.assets_root);
    if (!assets_root) return std::unexpected(std::move(assets_root.error()));
    auto jvm_file = canonicalize_path(jvm->file);
    if (!jvm_file) return std::unexpected(std::move(jvm_file.error()));
    std::optional<fs::path> virtual_dir;
    // Only an asset index with a mapping has a virtual directory to pass on; otherwise the
    // arguments get a null pointer.
    if (*assets && (*assets)->mapping) {
        auto canonical = canonicalize_path((*assets)->virtual_dir);
        if (!canonical) return std::unexpected(std::move(canonical.error()));
        virtual_dir = std::move(*canonical);
    }

    // 15. Substitution.
    std::optional<std::string_view> index_name;
    // A view into the assets result, which has to outlive the substitution below.
    if (*assets) index_name = (*assets)->index_id;
    // Borrows the locals above, so both lists must be substituted before main_root is moved into
    // the launch record.
    const BaseArguments values{files,        *natives_dir, settings,
                               hierarchy,    *main_root,   *libraries_root,
                               *assets_root, index_name,   virtual_dir ? &*virtual_dir : nullptr};
    replace_arguments(arguments.jvm, values);
    replace_arguments(arguments.game, values);

    // 16. The launch record.
    return LaunchSpec{std::move(*jvm_file), std::move(*main_root), *main_class,
                      std::move(arguments.jvm), std::move(arguments.game)};
}

}  // namespace windlass::base
