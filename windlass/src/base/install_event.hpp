#pragma once
// The events through which the installers report their work, and the handler
// interface that receives them.
//
// Every event is delivered on the installing thread, and the installer waits
// for the handler to return. Payload texts and paths are borrowed for the call.
// A few events carry mutable references (features, reopen, libraries, file
// lists, abort): the installer reads them again after the call, which is how a
// handler steers an install.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

namespace windlass::maven {
class Gav;
}

namespace windlass::base {

struct HierarchyEntry;   // one loaded version of the hierarchy (hierarchy.hpp)
struct ResolvedLibrary;  // one library after resolution (resolved_library.hpp)

// Names of the features enabled for one install.
using Features = std::unordered_set<std::string>;

// Why the loader layer runs the loader's installer; only reported.
enum class LoaderInstallReason : std::uint8_t {
    VersionAbsent = 0,
    LoaderLibraryAbsent = 1,
    ExtraJarAbsent = 2,
    SrgJarAbsent = 3,
    PatchedJarAbsent = 4,
    UniversalJarAbsent = 5,
};

struct InstallEvent {
    using Path = std::filesystem::path;

    // Base layer.
    // 0
    struct FeaturesFiltering {
        Features& features;
    };
    // 1
    struct FeaturesReady {
        const Features& features;
    };
    // 2
    struct HierarchyStart {
        std::string_view root_version;
    };
    // 3
    struct HierarchyDone {
        const std::vector<HierarchyEntry>& hierarchy;
    };
    // 4
    struct VersionOpening {
        std::string_view version;
        const Path& file;
    };
    // 5
    struct VersionMissing {
        std::string_view version;
        const Path& file;
        bool& reopen;
    };
    // 6
    struct VersionParsed {
        std::string_view version;
        const Path& file;
    };
    // 7
    struct ClientStart {};
    // 8
    struct ClientReady {
        const Path& file;
    };
    // 9
    struct LibrariesStart {};
    // 10
    struct LibrariesFiltering {
        std::vector<ResolvedLibrary>& libraries;
    };
    // 11
    struct LibrariesReady {
        const std::vector<ResolvedLibrary>& libraries;
    };
    // 12
    struct LibraryFilesFiltering {
        std::vector<Path>& classpath_files;
        std::vector<Path>& native_files;
    };
    // 13
    struct LibraryFilesReady {
        const std::vector<Path>& classpath_files;
        const std::vector<Path>& native_files;
    };
    // 14
    struct LoggerAbsent {};
    // 15
    struct LoggerStart {
        std::string_view config_id;
    };
    // 16
    struct LoggerReady {
        std::string_view config_id;
    };
    // 17
    struct AssetsAbsent {};
    // 18
    struct AssetsStart {
        std::string_view index_id;
    };
    // 19
    struct AssetsIndexReady {
        std::string_view index_id;
        std::size_t object_count;
    };
    // 20
    struct AssetsChecked {
        std::string_view index_id;
        std::size_t object_count;
    };
    // 21
    struct JvmStart {
        std::uint32_t major_version;
    };
    // 22
    struct JvmCandidate {
        const Path& file;
        std::string_view version;
        bool compatible;
    };
    // 23, never sent
    struct Unused23 {};
    // 24
    struct JvmPlatformMissing {};
    // 25
    struct JvmComponentMissing {};
    // 26
    struct JvmReady {
        const Path& file;
        std::optional<std::string_view> version;
        bool compatible;
    };
    // 27
    struct ResourcesDownloading {
        bool& abort;
    };
    // 28
    struct ResourcesDownloaded {};
    // 29
    struct TransferProgress {
        std::uint32_t entries_done;
        std::uint32_t entries_total;
        std::uint32_t bytes_done;
        std::uint32_t bytes_total;
    };
    // 30
    struct NativesExtracted {
        const Path& dir;
    };

    // Mojang layer.
    // 31
    struct StaleVersionRemoved {
        std::string_view version;
    };
    // 32
    struct VersionDownloadStart {
        std::string_view version;
    };
    // 33
    struct VersionDownloadDone {
        std::string_view version;
    };
    // 34
    struct QuickPlayArgsAdded {};
    // 35
    struct ProxyArgsAdded {
        std::string_view host;
        std::uint16_t port;
    };
    // 36
    struct MergeSortArgAdded {};
    // 37
    struct WindowSizeArgsAdded {};
    // 38
    struct AuthlibFixed {};
    // 39
    struct QuickPlayUnsupported {};
    // 40
    struct WindowSizeUnsupported {};

    // Loader layer.
    // 41
    struct LoaderInstallStart {
        const Path& work_dir;
        LoaderInstallReason reason;
    };
    // 42
    struct LoaderInstallerFetching {
        std::string_view version;
    };
    // 43
    struct LoaderInstallerReady {
        std::string_view version;
    };
    // 44
    struct LoaderGameInstalling {};
    // 45
    struct LoaderLibrariesStart {};
    // 46
    struct LoaderLibrariesReady {};
    // 47
    struct LoaderProcessorRunning {
        const maven::Gav& jar;
        std::optional<std::string_view> task;
    };
    // 48
    struct LoaderInstallDone {};

    // The alternative's index is the event's number.
    using Value =
        std::variant<FeaturesFiltering, FeaturesReady, HierarchyStart, HierarchyDone,
                     VersionOpening, VersionMissing, VersionParsed, ClientStart, ClientReady,
                     LibrariesStart, LibrariesFiltering, LibrariesReady, LibraryFilesFiltering,
                     LibraryFilesReady, LoggerAbsent, LoggerStart, LoggerReady, AssetsAbsent,
                     AssetsStart, AssetsIndexReady, AssetsChecked, JvmStart, JvmCandidate, Unused23,
                     JvmPlatformMissing, JvmComponentMissing, JvmReady, ResourcesDownloading,
                     ResourcesDownloaded, TransferProgress, NativesExtracted, StaleVersionRemoved,
                     VersionDownloadStart, VersionDownloadDone, QuickPlayArgsAdded, ProxyArgsAdded,
                     MergeSortArgAdded, WindowSizeArgsAdded, AuthlibFixed, QuickPlayUnsupported,
                     WindowSizeUnsupported, LoaderInstallStart, LoaderInstallerFetching,
                     LoaderInstallerReady, LoaderGameInstalling, LoaderLibrariesStart,
                     LoaderLibrariesReady, LoaderProcessorRunning, LoaderInstallDone>;

    Value value;

    template <class Payload>
    InstallEvent(Payload payload) : value(std::move(payload)) {}

    // The event's number, 0 to 48.
    std::size_t number() const { return value.index(); }

    template <class Payload>
    const Payload* get_if() const {
        return std::get_if<Payload>(&value);
    }
};

static_assert(std::variant_size_v<InstallEvent::Value> == 49);
static_assert(std::is_same_v<std::variant_alternative_t<29, InstallEvent::Value>,
                             InstallEvent::TransferProgress>);

// Receives the events of an install, one at a time, on the installing thread.
class InstallHandler {
  public:
    virtual ~InstallHandler() = default;
    virtual void on_event(const InstallEvent& event) = 0;
};

// Ignores every event.
class NullInstallHandler final : public InstallHandler {
  public:
    void on_event(const InstallEvent&) override {}
};

}  // namespace windlass::base
