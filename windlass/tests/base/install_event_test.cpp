// The event numbers are what handlers and logs know events by: each one is pinned here.
#include "base/install_event.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string_view>
#include <variant>

namespace windlass::base {
namespace {

template <class T, class Variant, std::size_t I = 0>
constexpr std::size_t variant_index() {
    if constexpr (I == std::variant_size_v<Variant>) {
        return I;
    } else if constexpr (std::is_same_v<std::variant_alternative_t<I, Variant>, T>) {
        return I;
    } else {
        return variant_index<T, Variant, I + 1>();
    }
}

// Fixes the variant to InstallEvent::Value, so that a row only has to name its event type.
template <class T>
constexpr std::size_t index_of() {
    return variant_index<T, InstallEvent::Value>();
}

TEST(InstallEvent, EveryNumberNamesItsEvent) {
    using E = InstallEvent;
    struct Row {
        std::size_t number;
        std::size_t index;
        std::string_view name;
    };
    // The number is typed by hand, while the index follows from the type's position in the
    // variant. An alternative inserted just before HierarchyDone would raise that row's index from
    // 3 to 4 and break it and the rows after it, so a new event keeps the numbers intact only at
    // the end.
    const Row rows[] = {
        {0, index_of<E::FeaturesFiltering>(), "FeaturesFiltering"},
        {1, index_of<E::FeaturesReady>(), "FeaturesReady"},
        {2, index_of<E::HierarchyStart>(), "HierarchyStart"},
        {3, index_of<E::HierarchyDone>(), "HierarchyDone"},
        {4, index_of<E::VersionOpening>(), "VersionOpening"},
        {5, index_of<E::VersionMissing>(), "VersionMissing"},
        {6, index_of<E::VersionParsed>(), "VersionParsed"},
        {7, index_of<E::ClientStart>(), "ClientStart"},
        {8, index_of<E::ClientReady>(), "ClientReady"},
        {9, index_of<E::LibrariesStart>(), "LibrariesStart"},
        {10, index_of<E::LibrariesFiltering>(), "LibrariesFiltering"},
        {11, index_of<E::LibrariesReady>(), "LibrariesReady"},
        {12, index_of<E::LibraryFilesFiltering>(), "LibraryFilesFiltering"},
        {13, index_of<E::LibraryFilesReady>(), "LibraryFilesReady"},
        {14, index_of<E::LoggerAbsent>(), "LoggerAbsent"},
        {15, index_of<E::LoggerStart>(), "LoggerStart"},
        {16, index_of<E::LoggerReady>(), "LoggerReady"},
        {17, index_of<E::AssetsAbsent>(), "AssetsAbsent"},
        {18, index_of<E::AssetsStart>(), "AssetsStart"},
        {19, index_of<E::AssetsIndexReady>(), "AssetsIndexReady"},
        {20, index_of<E::AssetsChecked>(), "AssetsChecked"},
        {21, index_of<E::JvmStart>(), "JvmStart"},
        {22, index_of<E::JvmCandidate>(), "JvmCandidate"},
        {23, index_of<E::Unused23>(), "Unused23"},
        {24, index_of<E::JvmPlatformMissing>(), "JvmPlatformMissing"},
        {25, index_of<E::JvmComponentMissing>(), "JvmComponentMissing"},
        {26, index_of<E::JvmReady>(), "JvmReady"},
        {27, index_of<E::ResourcesDownloading>(), "ResourcesDownloading"},
        {28, index_of<E::ResourcesDownloaded>(), "ResourcesDownloaded"},
        {29, index_of<E::TransferProgress>(), "TransferProgress"},
        {30, index_of<E::NativesExtracted>(), "NativesExtracted"},
        {31, index_of<E::StaleVersionRemoved>(), "StaleVersionRemoved"},
        {32, index_of<E::VersionDownloadStart>(), "VersionDownloadStart"},
        {33, index_of<E::VersionDownloadDone>(), "VersionDownloadDone"},
        {34, index_of<E::QuickPlayArgsAdded>(), "QuickPlayArgsAdded"},
        {35, index_of<E::ProxyArgsAdded>(), "ProxyArgsAdded"},
        {36, index_of<E::MergeSortArgAdded>(), "MergeSortArgAdded"},
        {37, index_of<E::WindowSizeArgsAdded>(), "WindowSizeArgsAdded"},
        {38, index_of<E::AuthlibFixed>(), "AuthlibFixed"},
        {39, index_of<E::QuickPlayUnsupported>(), "QuickPlayUnsupported"},
        {40, index_of<E::WindowSizeUnsupported>(), "WindowSizeUnsupported"},
        {41, index_of<E::LoaderInstallStart>(), "LoaderInstallStart"},
        {42, index_of<E::LoaderInstallerFetching>(), "LoaderInstallerFetching"},
        {43, index_of<E::LoaderInstallerReady>(), "LoaderInstallerReady"},
        {44, index_of<E::LoaderGameInstalling>(), "LoaderGameInstalling"},
        {45, index_of<E::LoaderLibrariesStart>(), "LoaderLibrariesStart"},
        {46, index_of<E::LoaderLibrariesReady>(), "LoaderLibrariesReady"},
        {47, index_of<E::LoaderProcessorRunning>(), "LoaderProcessorRunning"},
        {48, index_of<E::LoaderInstallDone>(), "LoaderInstallDone"},
    };
    std::set<std::size_t> numbers;
    for (const Row& row : rows) {
        // The name is printed only on failure, where it tells which event has moved.
        EXPECT_EQ(row.index, row.number) << row.name;
        numbers.insert(row.number);
    }
    // A new alternative without a row leaves the set smaller than the variant, and so does a
    // number used twice.
    EXPECT_EQ(numbers.size(), std::variant_size_v<E::Value>);
    // Pins the row count as well, so removing an event together with its row still fails here.
    EXPECT_EQ(std::size(rows), 49u);
}

// Checks number() on constructed events, where the table above looks at types only. Payloads with
// and without fields are used, and the expected number follows from the payload's type alone.
TEST(InstallEvent, NumberIsTheIndexOfThePayload) {
    EXPECT_EQ(InstallEvent(InstallEvent::LoggerAbsent{}).number(), 14u);
    EXPECT_EQ(InstallEvent(InstallEvent::LoggerStart{"client-1.12"}).number(), 15u);
    EXPECT_EQ(InstallEvent(InstallEvent::AssetsChecked{"5", 3}).number(), 20u);
    EXPECT_EQ(InstallEvent(InstallEvent::LoaderInstallDone{}).number(), 48u);
}

}  // namespace
}  // namespace windlass::base
