#pragma once
// The install profiles that a loader's installer archive carries: the modern
// form (libraries, processors and their data) and the legacy one (a jar in the
// archive and the loader's version document embedded whole).

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/library.hpp"
#include "base/version.hpp"
#include "base/version_json.hpp"
#include "json/error.hpp"
#include "json/record.hpp"
#include "json/stream.hpp"
#include "maven/gav.hpp"
#include "maven/gav_json.hpp"

namespace windlass::forge {

enum class InstallSide { Client, Server };

struct InstallLibraryDownloads {
    base::VersionLibraryDownload artifact;
    friend bool operator==(const InstallLibraryDownloads&,
                           const InstallLibraryDownloads&) = default;
};

struct InstallLibrary {
    maven::Gav name;
    InstallLibraryDownloads downloads;
    friend bool operator==(const InstallLibrary&, const InstallLibrary&) = default;
};

struct InstallProcessor {
    maven::Gav jar;
    // None: runs on the client. A list (even empty) runs only where it names the side.
    std::optional<std::vector<InstallSide>> sides;
    std::vector<maven::Gav> classpath;
    std::vector<std::string> args;
    json::StringMap<std::string> outputs;  // output file to its expected SHA-1 text
    friend bool operator==(const InstallProcessor&, const InstallProcessor&) = default;
};

struct InstallDataEntry {
    std::string client;
    std::string server;
    friend bool operator==(const InstallDataEntry&, const InstallDataEntry&) = default;
};

struct ModernInstallProfile {
    std::string minecraft;           // the game version it belongs to
    std::optional<maven::Gav> path;  // a library carried in the archive under "maven/"
    std::string json;                // archive entry of the loader's version document
    std::vector<InstallLibrary> libraries;
    std::vector<InstallProcessor> processors;
    json::StringMap<InstallDataEntry> data;
    friend bool operator==(const ModernInstallProfile&, const ModernInstallProfile&) = default;
};

struct LegacyInstall {
    maven::Gav path;        // the coordinate the loader's jar is installed under
    std::string file_path;  // archive entry of that jar
    friend bool operator==(const LegacyInstall&, const LegacyInstall&) = default;
};

struct LegacyInstallProfile {
    LegacyInstall install;
    base::VersionMetadata version_info;
    friend bool operator==(const LegacyInstallProfile&, const LegacyInstallProfile&) = default;
};

std::expected<ModernInstallProfile, json::JsonPathError> read_modern_install_profile(
    json::ByteStream& in);
std::expected<LegacyInstallProfile, json::JsonPathError> read_legacy_install_profile(
    json::ByteStream& in);

inline constexpr std::string_view kSomeOrSeqMismatch =
    "data did not match any variant of untagged enum SomeOrSeq";

// A processor's "sides": null is none, like an absent key, and an array form may
// end before it (unlike other optional fields, it has a default).
struct OptionalSides {
    template <class R>
    static bool read(R& r, std::optional<std::vector<InstallSide>>& out);
};

// The profile's "data": the map itself, or an empty array standing for an empty map.
// Nothing of a failure inside is kept but the mismatch.
struct SomeOrSeq {
    template <class R>
    static bool read(R& r, json::StringMap<InstallDataEntry>& out);
};

}  // namespace windlass::forge

namespace windlass::json {

template <>
struct EnumTexts<forge::InstallSide> {
    static constexpr std::array<std::string_view, 2> names{"client", "server"};
    static constexpr std::array<forge::InstallSide, 2> values{forge::InstallSide::Client,
                                                              forge::InstallSide::Server};
};

template <>
struct Record<forge::InstallLibraryDownloads> {
    using T = forge::InstallLibraryDownloads;
    static constexpr std::string_view name = "InstallLibraryDownloads";
    static constexpr auto fields = std::make_tuple(required("artifact", &T::artifact));
};

template <>
struct Record<forge::InstallLibrary> {
    using T = forge::InstallLibrary;
    static constexpr std::string_view name = "InstallLibrary";
    static constexpr auto fields =
        std::make_tuple(required("name", &T::name), required("downloads", &T::downloads));
};

template <>
struct Record<forge::InstallProcessor> {
    using T = forge::InstallProcessor;
    static constexpr std::string_view name = "InstallProcessor";
    static constexpr auto fields = std::make_tuple(
        required("jar", &T::jar), defaulted("sides", &T::sides, forge::OptionalSides{}),
        defaulted("classpath", &T::classpath), defaulted("args", &T::args),
        defaulted("outputs", &T::outputs));
};

template <>
struct Record<forge::InstallDataEntry> {
    using T = forge::InstallDataEntry;
    static constexpr std::string_view name = "InstallDataEntry";
    static constexpr auto fields =
        std::make_tuple(required("client", &T::client), required("server", &T::server));
};

template <>
struct Record<forge::ModernInstallProfile> {
    using T = forge::ModernInstallProfile;
    static constexpr std::string_view name = "ModernInstallProfile";
    static constexpr auto fields = std::make_tuple(
        required("minecraft", &T::minecraft), optional("path", &T::path),
        required("json", &T::json), defaulted("libraries", &T::libraries),
        defaulted("processors", &T::processors), required("data", &T::data, forge::SomeOrSeq{}));
};

template <>
struct Record<forge::LegacyInstall> {
    using T = forge::LegacyInstall;
    static constexpr std::string_view name = "LegacyInstall";
    static constexpr auto fields =
        std::make_tuple(required("path", &T::path), required("filePath", &T::file_path));
};

template <>
struct Record<forge::LegacyInstallProfile> {
    using T = forge::LegacyInstallProfile;
    static constexpr std::string_view name = "LegacyInstallProfile";
    static constexpr auto fields = std::make_tuple(required("install", &T::install),
                                                   required("versionInfo", &T::version_info));
};

}  // namespace windlass::json

namespace windlass::forge {

template <class R>
bool OptionalSides::read(R& r, std::optional<std::vector<InstallSide>>& out) {
    json::Kind kind;
    if (!r.peek(kind)) return false;
    if (kind == json::Kind::Null) {
        out.reset();
        return r.read_null();
    }
    return json::ValueCodec<std::vector<InstallSide>>::read(r, out.emplace());
}

template <class R>
bool SomeOrSeq::read(R& r, json::StringMap<InstallDataEntry>& out) {
    return json::read_untagged(r, kSomeOrSeqMismatch, [&](json::ValueReader& v) {
        json::Kind kind;
        if (!v.peek(kind)) return false;
        if (kind == json::Kind::Object) {
            return json::ValueCodec<json::StringMap<InstallDataEntry>>::read(v, out);
        }
        // Not a map: only an empty array is accepted, as the empty map.
        bool first = true, has = false;
        if (kind != json::Kind::Array || !v.begin_array() || !v.array_next(first, has)) {
            return false;
        }
        out.clear();
        return !has;
    });
}

}  // namespace windlass::forge
