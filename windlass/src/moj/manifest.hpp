/*
 * Holds the manifest as plain value structs and tells the JSON layer how to fill them.
 * MojangManifest is the root and owns the other two kinds of struct. The Record specialisations at
 * the end pair JSON keys with member pointers, and read_mojang_manifest starts the read from the
 * root's table. A new member needs an entry in its table as well as in its struct.
 */
#pragma once
// The game vendor's version manifest: the latest ids and every version with the
// location of its version document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/version.hpp"
#include "base/version_json.hpp"
#include "json/datetime.hpp"
#include "json/download.hpp"
#include "json/error.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"

namespace windlass::moj {

struct MojangManifestLatest {
    std::string release;
    std::string snapshot;
    friend bool operator==(const MojangManifestLatest&, const MojangManifestLatest&) = default;
};

struct MojangManifestVersion {
    std::string id;
    base::VersionType type = base::VersionType::Release;
    json::DateTime time{};
    json::DateTime release_time{};
    // Empty stands for no level given, which differs from a level of 0.
    std::optional<std::uint32_t> compliance_level;
    json::Download download;  // the version document
    friend bool operator==(const MojangManifestVersion&, const MojangManifestVersion&) = default;
};

struct MojangManifest {
    MojangManifestLatest latest;
    std::vector<MojangManifestVersion> versions;  // in document order
    friend bool operator==(const MojangManifest&, const MojangManifest&) = default;
};

std::expected<MojangManifest, json::JsonPathError> read_mojang_manifest(json::ByteStream& in);

}  // namespace windlass::moj

namespace windlass::json {

// Specialisations of Record have to be visible before anything instantiates the reader for these
// types, so they sit in the same header as the structs.
template <>
struct Record<moj::MojangManifestLatest> {
    using T = moj::MojangManifestLatest;
    static constexpr std::string_view name = "MojangManifestLatest";
    static constexpr auto fields =
        std::make_tuple(required("release", &T::release), required("snapshot", &T::snapshot));
};

template <>
struct Record<moj::MojangManifestVersion> {
    using T = moj::MojangManifestVersion;
    static constexpr std::string_view name = "MojangManifestVersion";
    // The keys follow the document's spelling, so "releaseTime" fills release_time. Both dates are
    // given the RelaxedDate option.
    static constexpr auto fields =
        std::make_tuple(required("id", &T::id), required("type", &T::type),
                        required("time", &T::time, RelaxedDate{}),
                        required("releaseTime", &T::release_time, RelaxedDate{}),
                        optional("complianceLevel", &T::compliance_level));
    // The download has no key in the table above; it is named here by member pointer instead of
    // being listed as a nested object.
    static constexpr auto flatten = &T::download;
};

template <>
struct Record<moj::MojangManifest> {
    using T = moj::MojangManifest;
    static constexpr std::string_view name = "MojangManifest";
    static constexpr auto fields =
        std::make_tuple(required("latest", &T::latest), required("versions", &T::versions));
};

}  // namespace windlass::json
