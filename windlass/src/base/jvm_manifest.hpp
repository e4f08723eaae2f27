/*
 * Pairs plain data structs with the json::Record specializations that tell the JSON reader which
 * key fills which member and whether the key is required, optional or defaulted. The data is used
 * in two stages: the index leads to one build, whose manifest download then gives the JvmManifest
 * listing that build's contents. A manifest entry is a variant, chosen by the Tagged
 * specialization at the end. A new member needs both a struct field and an entry in its Record.
 */
#pragma once
// The game vendor's Java runtimes: the index of runtime builds per platform and
// component, and the file manifest of one build (its directories, files and links).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/datetime.hpp"
#include "json/download.hpp"
#include "json/error.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"

namespace windlass::base {

// Both numbers must be present in the document, yet the choice of a build in install_mojang_jvm
// does not look at them.
struct JvmMetaManifestAvailability {
    std::uint32_t group = 0;
    std::uint8_t progress = 0;
    friend bool operator==(const JvmMetaManifestAvailability&,
                           const JvmMetaManifestAvailability&) = default;
};

struct JvmMetaManifestVersion {
    // Becomes JvmRecord::version once the runtime is installed.
    std::string name;
    json::DateTime released{};
    friend bool operator==(const JvmMetaManifestVersion&, const JvmMetaManifestVersion&) = default;
};

// One build of one runtime component.
struct JvmMetaManifestVariant {
    JvmMetaManifestAvailability availability;
    // Where the build's file manifest is fetched from, with the size and SHA-1 that decide whether
    // a copy on disk is still good.
    json::Download manifest;
    JvmMetaManifestVersion version;
    friend bool operator==(const JvmMetaManifestVariant&, const JvmMetaManifestVariant&) = default;
};

// Platform name to component name to the component's builds, in document order.
using JvmMetaManifest = json::StringMap<json::StringMap<std::vector<JvmMetaManifestVariant>>>;

// The same file in two encodings; raw has to be present, as it is the one that gets installed.
struct JvmManifestFileDownloads {
    json::Download raw;
    std::optional<json::Download> lzma;  // read but not used
    friend bool operator==(const JvmManifestFileDownloads&,
                           const JvmManifestFileDownloads&) = default;
};

// One entry of a runtime build, tagged by its "type".
struct JvmManifestFile {
    struct Directory {
        friend bool operator==(const Directory&, const Directory&) = default;
    };
    struct File {
        // Stays false when the document leaves the key out.
        bool executable = false;
        JvmManifestFileDownloads downloads;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Link {
        // Text straight from the manifest; jvm_link_stays_inside must accept it before it is used
        // as a path.
        std::string target;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // Exactly one kind per entry. The order of the alternatives goes with the tags array in Tagged
    // below.
    std::variant<Directory, File, Link> value;
    friend bool operator==(const JvmManifestFile&, const JvmManifestFile&) = default;
};

struct JvmManifest {
    // The keys are unchecked text, so each has to pass check_relative_path before it is joined to
    // a folder. Their order matters, as the installer makes directories and queues files in it.
    json::StringMap<JvmManifestFile> files;  // relative path, "/" separated
    friend bool operator==(const JvmManifest&, const JvmManifest&) = default;
};

std::expected<JvmMetaManifest, json::JsonPathError> read_jvm_meta_manifest(json::ByteStream& in);
std::expected<JvmManifest, json::JsonPathError> read_jvm_manifest(json::ByteStream& in);

}  // namespace windlass::base

namespace windlass::json {

// The specializations from here on stand in windlass::json because a template can be specialized
// only in a namespace that encloses it.
template <>
struct Record<base::JvmMetaManifestAvailability> {
    using T = base::JvmMetaManifestAvailability;
    static constexpr std::string_view name = "JvmMetaManifestAvailability";
    static constexpr auto fields =
        std::make_tuple(required("group", &T::group), required("progress", &T::progress));
};

template <>
struct Record<base::JvmMetaManifestVersion> {
    using T = base::JvmMetaManifestVersion;
    static constexpr std::string_view name = "JvmMetaManifestVersion";
    static constexpr auto fields = std::make_tuple(
        required("name", &T::name), required("released", &T::released, RelaxedDate{}));
};

template <>
struct Record<base::JvmMetaManifestVariant> {
    using T = base::JvmMetaManifestVariant;
    static constexpr std::string_view name = "JvmMetaManifestVariant";
    static constexpr auto fields =
        std::make_tuple(required("availability", &T::availability),
                        required("manifest", &T::manifest), required("version", &T::version));
};

template <>
struct Record<base::JvmManifestFileDownloads> {
    using T = base::JvmManifestFileDownloads;
    static constexpr std::string_view name = "JvmManifestFileDownloads";
    // A missing "lzma" leaves the member empty, while a missing "raw" fails the read.
    static constexpr auto fields =
        std::make_tuple(required("raw", &T::raw), optional("lzma", &T::lzma));
};

template <>
struct Record<base::JvmManifestFile::File> {
    using T = base::JvmManifestFile::File;
    static constexpr std::string_view name = "variant JvmManifestFile::File";
    // Most entries need not say whether they are executable, so only "downloads" is required.
    static constexpr auto fields = std::make_tuple(defaulted("executable", &T::executable),
                                                   required("downloads", &T::downloads));
};

template <>
struct Record<base::JvmManifestFile::Link> {
    using T = base::JvmManifestFile::Link;
    static constexpr std::string_view name = "variant JvmManifestFile::Link";
    static constexpr auto fields = std::make_tuple(required("target", &T::target));
};

template <>
struct Record<base::JvmManifest> {
    static constexpr std::string_view name = "JvmManifest";
    static constexpr auto fields = std::make_tuple(required("files", &base::JvmManifest::files));
};

// An empty field list, as a directory has no data beyond its tag; its path is the key in
// JvmManifest::files.
template <>
struct Record<base::JvmManifestFile::Directory> {
    static constexpr std::string_view name = "variant JvmManifestFile::Directory";
    static constexpr auto fields = std::make_tuple();
};

// The tag may stand anywhere among the entry's keys, or first in the array form.
template <>
struct Tagged<base::JvmManifestFile> {
    static constexpr std::string_view name = "JvmManifestFile";
    static constexpr std::string_view tag = "type";
    // Kept in the order of the variant's alternatives: "directory" is 0 for Directory, "file" is 1
    // for File and "link" is 2 for Link. A new kind has to be added at the same position in both.
    static constexpr std::array<std::string_view, 3> tags{"directory", "file", "link"};
    static constexpr auto value = &base::JvmManifestFile::value;
};

}  // namespace windlass::json
