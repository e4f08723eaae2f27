/*
 * Performs the client install that a Forge or NeoForge installer jar describes.
 * run_loader_installer() fetches the jar into a working folder, installs the game version, and
 * then lets Run interpret the jar's profile through legacy() or modern(), as the context says.
 * Both yield a version document; modern() also gathers libraries, builds the value table and runs
 * the processors. The order matters: processors need the game's client jar and Java, the libraries
 * and the extracted data files. The document is written after all of that, so a failure along the
 * way returns before it is saved.
 */
#include "forge/loader_install.hpp"

#include "base/canonical.hpp"
#include "base/check_file.hpp"
#include "base/error.hpp"
#include "base/path_rules.hpp"
#include "base/version_read.hpp"
#include "download/entry.hpp"
#include "forge/error.hpp"
#include "forge/handler.hpp"
#include "forge/install_profile.hpp"
#include "forge/installer_fetch.hpp"
#include "forge/processors.hpp"
#include "forge/work_dir.hpp"
#include "platform/path_text.hpp"

namespace windlass::forge {

namespace {

namespace fs = std::filesystem;
using base::InstallEvent;

ForgeError internal_io(std::error_code code, std::string origin) {
    return ForgeError(base::BaseError::internal(base::IoError{code, {}}, std::move(origin)));
}

// Going through char8_t makes the path constructor read the bytes as UTF-8. A plain char string
// would be read in the platform's narrow encoding, which on Windows need not be UTF-8.
fs::path path_of(std::string_view text) {
    return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string entry_origin(std::string_view entry, const fs::path& archive) {
    return fmt::format("entry: {}, from: {}", entry, platform::path_text(archive));
}

// A document path from the archive or its profile: the document path rules first.
std::expected<fs::path, ForgeError> relative_below(const fs::path& root, std::string_view path) {
    // The check has to come before the join, because operator/ drops `root` when its right side is
    // an absolute path.
    auto checked = base::check_relative_path(path);
    if (!checked) return std::unexpected(ForgeError(std::move(checked.error())));
    return root / path_of(path);
}

// `read` parses the opened entry, so both profile formats share this lookup. An entry that is
// absent or cannot be opened counts as no profile; one that opens but does not parse is an
// internal error naming entry and archive.
template <class Profile, class Read>
std::expected<Profile, ForgeError> read_profile(zip::Archive& archive, const fs::path& file,
                                                Read read) {
    constexpr std::string_view kName = "install_profile.json";
    auto index = archive.find(kName);
    if (!index) return std::unexpected(ForgeError::InstallerProfileNotFound{});
    auto reader = archive.open_entry(*index);
    if (!reader) return std::unexpected(ForgeError::InstallerProfileNotFound{});
    auto profile = read(*reader);
    if (!profile) {
        return std::unexpected(ForgeError(
            base::BaseError::internal(std::move(profile.error()), entry_origin(kName, file))));
    }
    return std::move(*profile);
}

// State shared by both profile formats for one run. It refers to objects of run_loader_installer()
// and its caller, so it must not outlive that call. It is filled by position there: reordering the
// fields means reordering that list as well.
struct Run {
    moj::MojangInstaller& installer;
    base::InstallHandler& handler;
    const LoaderInstallContext& context;
    const LoaderRunOptions& options;
    fs::path work_dir;
    fs::path installer_file;
    zip::Archive& archive;
    fs::path libraries_dir;
    fs::path client_jar;
    fs::path java;

    // A legacy profile carries the version document inside itself, and no processors are run for
    // it. One file is copied out of the jar to its library path, and gaps in the document are
    // filled in.
    std::expected<base::VersionMetadata, ForgeError> legacy() {
        auto profile = read_profile<LegacyInstallProfile>(
            archive, installer_file,
            [](json::ByteStream& in) { return read_legacy_install_profile(in); });
        if (!profile) return std::unexpected(std::move(profile.error()));
        base::VersionMetadata document = std::move(profile->version_info);
        for (base::VersionLibrary& library : document.libraries) {
            if (!library.url) library.url = installer.libraries_base_url;
        }
        if (!document.inherits_from) document.inherits_from = context.minecraft_version;
        // Still valid after the move above, which took just `version_info` out of the profile.
        const LegacyInstall& install = profile->install;
        auto extracted = extract_installer_file(installer_file, archive, install.file_path,
                                                libraries_dir / install.path.file_path());
        if (!extracted) return std::unexpected(std::move(extracted.error()));
        return document;
    }

    // Reads the profile and the version document first, then gathers the libraries, then runs the
    // processors. A jar that lacks either document thus fails before anything is downloaded or
    // extracted here.
    std::expected<base::VersionMetadata, ForgeError> modern() {
        auto profile = read_profile<ModernInstallProfile>(
            archive, installer_file,
            [](json::ByteStream& in) { return read_modern_install_profile(in); });
        if (!profile) return std::unexpected(std::move(profile.error()));
        // The game was installed for the context's version and client_jar points at it, so
        // processors meant for another version would work on the wrong jar.
        if (profile->minecraft != context.minecraft_version) {
            return std::unexpected(ForgeError::InstallerProfileIncoherent{});
        }
        // Archive entry names have no leading slash, so "/version.json" is looked up as
        // "version.json".
        std::string_view json_entry = profile->json;
        if (json_entry.starts_with('/')) json_entry.remove_prefix(1);
        auto json_index = archive.find(json_entry);
        if (!json_index) return std::unexpected(ForgeError::InstallerVersionMetadataNotFound{});
        auto reader = archive.open_entry(*json_index);
        if (!reader) return std::unexpected(ForgeError::InstallerVersionMetadataNotFound{});
        auto document = base::read_version_metadata(*reader);
        if (!document) {
            return std::unexpected(ForgeError(base::BaseError::internal(
                std::move(document.error()), entry_origin(json_entry, installer_file))));
        }

        handler.on_event(InstallEvent(InstallEvent::LoaderLibrariesStart{}));
        if (profile->path) {
            auto extracted = extract_installer_library(installer_file, archive, *profile->path,
                                                       libraries_dir / profile->path->file_path());
            if (!extracted) return std::unexpected(std::move(extracted.error()));
        }
        // Maps library coordinates to files on disk for the processor run. A library is entered
        // whether its file is downloaded, extracted or already there.
        LibraryFileTable libraries;
        download::Batch batch;
        for (const InstallLibrary& library : profile->libraries) {
            // The first entry of a repeated name wins; later ones are neither checked nor fetched.
            if (libraries.contains(library.name)) continue;
            const base::VersionLibraryDownload& artifact = library.downloads.artifact;
            fs::path file;
            if (artifact.path) {
                auto below = relative_below(libraries_dir, *artifact.path);
                if (!below) return std::unexpected(std::move(below.error()));
                file = std::move(*below);
            } else {
                file = libraries_dir / library.name.file_path();
            }
            libraries.emplace(library.name, file);
            if (!artifact.download.url.empty()) {
                // The digest of a file on disk is compared when the installer's setting asks for
                // it, while the size is passed regardless. A file that has to be downloaded gets
                // both expectations below, whatever the setting.
                auto good = base::check_file(
                    file, artifact.download.size,
                    installer.check_library_digests ? artifact.download.sha1 : std::nullopt, false);
                if (!good) return std::unexpected(ForgeError(std::move(good.error())));
                if (*good) continue;
                download::Entry& entry = batch.push(artifact.download.url, file);
                entry.expected_size = artifact.download.size;
                entry.expected_sha1 = artifact.download.sha1;
            } else {
                // An empty URL means that the jar itself carries the library. It is copied out
                // without looking for a file already there.
                auto extracted =
                    extract_installer_library(installer_file, archive, library.name, file);
                if (!extracted) return std::unexpected(std::move(extracted.error()));
            }
        }
        if (batch.len() > 0) {
            download::DownloadProgressAdapter progress(handler);
            auto result = batch.download(progress);
            if (!result) {
                return std::unexpected(ForgeError(base::BaseError::internal(
                    std::move(result.error()), "download forge libraries")));
            }
            // The batch can finish with single entries failed. The whole result goes into the
            // error, so the caller can see which ones.
            if (!result->errors.empty()) {
                return std::unexpected(ForgeError(base::BaseError::Download{std::move(*result)}));
            }
        }
        handler.on_event(InstallEvent(InstallEvent::LoaderLibrariesReady{}));

        auto data = data_table(*profile);
        if (!data) return std::unexpected(std::move(data.error()));
        ProcessorRun run{*data,
                         libraries,
                         libraries_dir,
                         java,
                         handler,
                         context.check_processor_outputs,
                         options.processor_time_limit};
        auto processed = run_processors(profile->processors, run);
        if (!processed) return std::unexpected(std::move(processed.error()));
        return std::move(*document);
    }

    // Sorts the client values of the profile into three kinds by their outer characters. 'abc' in
    // single quotes is the literal abc, [group:name:1] is a library coordinate, and
    // /data/client.bin is an archive entry copied to data/client.bin in the working folder.
    std::expected<InstallDataTable, ForgeError> data_table(const ModernInstallProfile& profile) {
        InstallDataTable data;
        for (const auto& [key, entry] : profile.data) {
            std::string_view value = entry.client;
            // The size test keeps front() off an empty value and stops a lone quote from counting
            // as both the opening and the closing one.
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
                data.insert_or_assign(key, InstallDataValue{InstallDataValue::Literal{
                                               std::string(value.substr(1, value.size() - 2))}});
            } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
                auto gav = maven::Gav::parse(value.substr(1, value.size() - 2));
                // A coordinate that does not parse leaves its key out of the table, and the run
                // goes on.
                if (!gav) continue;
                data.insert_or_assign(key,
                                      InstallDataValue{InstallDataValue::Library{std::move(*gav)}});
            } else {
                if (value.starts_with('/')) value.remove_prefix(1);
                auto destination = relative_below(work_dir, value);
                if (!destination) return std::unexpected(std::move(destination.error()));
                auto extracted =
                    extract_installer_file(installer_file, archive, value, *destination);
                if (!extracted) return std::unexpected(std::move(extracted.error()));
                data.insert_or_assign(
                    key, InstallDataValue{InstallDataValue::File{std::move(*destination)}});
            }
        }
        // The fixed keys go in last, and insert_or_assign lets them replace a profile entry of the
        // same name.
        data.insert_or_assign("SIDE", InstallDataValue{InstallDataValue::Literal{"client"}});
        data.insert_or_assign("MINECRAFT_JAR",
                              InstallDataValue{InstallDataValue::File{client_jar}});
        data.insert_or_assign(
            "MINECRAFT_VERSION",
            InstallDataValue{InstallDataValue::Literal{context.minecraft_version}});
        data.insert_or_assign("INSTALLER",
                              InstallDataValue{InstallDataValue::File{installer_file}});
        data.insert_or_assign("LIBRARY_DIR",
                              InstallDataValue{InstallDataValue::File{libraries_dir}});
        return data;
    }
};

}  // namespace

std::expected<void, ForgeError> extract_installer_file(const fs::path& archive_path,
                                                       zip::Archive& archive,
                                                       std::string_view entry_name,
                                                       const fs::path& destination) {
    // Looked up before the folder is made, so a missing entry leaves no empty folder behind.
    auto index = archive.find(entry_name);
    if (!index) return std::unexpected(ForgeError::InstallerFileNotFound{std::string(entry_name)});
    std::error_code error;
    fs::create_directories(destination.parent_path(), error);
    if (error)
        return std::unexpected(internal_io(error, platform::path_text(destination.parent_path())));
    if (auto done = archive.extract_to(*index, destination); !done) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            std::move(done.error()),
            fmt::format("extract: {}, from: {}", entry_name, platform::path_text(archive_path)))));
    }
    return {};
}

std::expected<void, ForgeError> extract_installer_library(const fs::path& archive_path,
                                                          zip::Archive& archive,
                                                          const maven::Gav& gav,
                                                          const fs::path& destination) {
    // The jar lays out its libraries as a maven repository does, so the path used in download URLs
    // also names the entry.
    return extract_installer_file(archive_path, archive, fmt::format("maven/{}", gav.url_path()),
                                  destination);
}

std::expected<void, ForgeError> run_loader_installer(moj::MojangInstaller& installer,
                                                     base::InstallHandler& handler,
                                                     const LoaderInstallContext& context,
                                                     const std::string& version_id,
                                                     base::LoaderInstallReason reason,
                                                     const LoaderRunOptions& options) {
    const std::string loader_version(context.loader.version());
    // The id becomes a folder under both the work root and the versions root, and a file name too.
    // It is tested before it reaches a path or an event.
    if (!base::is_plain_name(version_id)) {
        return std::unexpected(ForgeError::InstallerNotFound{loader_version});
    }
    const fs::path work_dir = options.work_root / path_of(version_id);
    handler.on_event(InstallEvent(InstallEvent::LoaderInstallStart{work_dir, reason}));
    handler.on_event(InstallEvent(InstallEvent::LoaderInstallerFetching{loader_version}));

    // The installer is published beside the loader under the same coordinate with an extra
    // classifier; for forge 1.20.1-47.4.28 the file is forge-1.20.1-47.4.28-installer.jar.
    auto installer_gav = context.loader.with_classifier("installer");
    if (!installer_gav) return std::unexpected(ForgeError::InstallerNotFound{loader_version});
    const std::string url = fmt::format("{}/{}", context.repository, installer_gav->url_path());
    for (const fs::path& dir : {options.work_root, work_dir}) {
        if (auto made = create_private_dir(dir); !made) {
            return std::unexpected(
                internal_io(made.error(), fmt::format("create dir: {}", platform::path_text(dir))));
        }
    }
    const fs::path installer_file = work_dir / "installer.jar";
    {
        // The inner block ends the life of the returned file before the archive opens the same
        // path.
        auto fetched = fetch_installer(url, installer_file, loader_version, handler);
        if (!fetched) return std::unexpected(std::move(fetched.error()));
    }
    auto archive = zip::Archive::open(installer_file);
    if (!archive) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            std::move(archive.error()), platform::path_text(installer_file))));
    }
    handler.on_event(InstallEvent(InstallEvent::LoaderInstallerReady{loader_version}));
    handler.on_event(InstallEvent(InstallEvent::LoaderGameInstalling{}));

    // This changes the caller's installer, and the setting stays after the run. The install result
    // supplies the Java that is handed to the processor run.
    installer.game_version = moj::MojangVersion::Name{context.minecraft_version};
    ForgeHandler forge_handler(handler);
    auto game = installer.install(forge_handler);
    if (!game) return std::unexpected(ForgeError(std::move(game.error())));

    auto libraries_dir = base::canonicalize_path(installer.libraries_root);
    if (!libraries_dir) return std::unexpected(ForgeError(std::move(libraries_dir.error())));
    const fs::path game_dir = installer.versions_root / path_of(context.minecraft_version);
    // For 1.20.1 this is 1.20.1/1.20.1.jar below the versions root; the loader's document follows
    // the same pattern with its own id.
    const fs::path client_jar = game_dir / path_of(context.minecraft_version + ".jar");
    const fs::path version_file =
        installer.versions_root / path_of(version_id) / path_of(version_id + ".json");

    Run run{installer,      handler,  context,        options,    work_dir,
            installer_file, *archive, *libraries_dir, client_jar, game->jvm_file};
    auto document = context.legacy_profile ? run.legacy() : run.modern();
    if (!document) return std::unexpected(std::move(document.error()));
    // The id inside the document is replaced so that it matches the folder and file it is stored
    // under.
    document->id = version_id;
    if (auto written = base::write_json_file(version_file, *document); !written) {
        return std::unexpected(ForgeError(std::move(written.error())));
    }
    handler.on_event(InstallEvent(InstallEvent::LoaderInstallDone{}));
    return {};
}

}  // namespace windlass::forge
