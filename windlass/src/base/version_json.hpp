/*
 * Describes the types of a version document to the JSON layer by specializing its templates.
 * EnumTexts pairs enum values with texts, Record ties keys to members, and ValueCodec and
 * ValueWriter serve the two types whose JSON shape varies. Records nest through the types of their
 * members, so handling a VersionMetadata leads down to its libraries, rules and arguments. A
 * specialization must be declared before the first code that would instantiate it, so a source
 * file includes this header before it reads or writes such a type.
 */
#pragma once
// How the records of a version document are read from JSON and written back. Declared
// once here, so that every document embedding a version document reads it the same
// way, and the writer uses the same keys, order and texts.

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/arguments.hpp"
#include "base/library.hpp"
#include "base/version.hpp"
#include "json/download.hpp"
#include "json/fields.hpp"
#include "json/record.hpp"
#include "json/record_write.hpp"
#include "maven/gav_json.hpp"

namespace windlass::json {

// The two arrays run in parallel: the text at an index belongs to the value at the same index.
// "old_beta" at index 2 stands for OldBeta, so a new type needs an entry at the same place in
// both.
template <>
struct EnumTexts<base::VersionType> {
    static constexpr std::array<std::string_view, 4> names{"release", "snapshot", "old_beta",
                                                           "old_alpha"};
    static constexpr std::array<base::VersionType, 4> values{
        base::VersionType::Release, base::VersionType::Snapshot, base::VersionType::OldBeta,
        base::VersionType::OldAlpha};
};

// Paired by index as well. Swapping the entries of one array alone would turn each "allow" into a
// refusal when check_rules takes the action of the last rule that applies.
template <>
struct EnumTexts<base::RuleAction> {
    static constexpr std::array<std::string_view, 2> names{"allow", "disallow"};
    static constexpr std::array<base::RuleAction, 2> values{base::RuleAction::Allow,
                                                            base::RuleAction::Disallow};
};

template <>
struct EnumTexts<base::VersionLoggingType> {
    static constexpr std::array<std::string_view, 1> names{"log4j2-xml"};
    static constexpr std::array<base::VersionLoggingType, 1> values{
        base::VersionLoggingType::Log4j2Xml};
};

template <>
struct Record<base::RuleOs> {
    using T = base::RuleOs;
    static constexpr std::string_view name = "RuleOs";
    static constexpr auto fields =
        std::make_tuple(optional("name", &T::name).or_null(), optional("arch", &T::arch).or_null(),
                        optional("version", &T::version).or_null());
};

// Only the action is required, so a rule may name no condition at all. Unlike the defaulted
// members of VersionLibrary, "os" and "features" carry no omit_default; the difference decides
// which keys a written document holds.
template <>
struct Record<base::Rule> {
    using T = base::Rule;
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields =
        std::make_tuple(required("action", &T::action), defaulted("os", &T::os),
                        defaulted("features", &T::features));
};

template <>
struct Record<base::VersionLibraryDownload> {
    using T = base::VersionLibraryDownload;
    static constexpr std::string_view name = "VersionLibraryDownload";
    static constexpr auto fields = std::make_tuple(optional("path", &T::path).or_null());
    // The download's own keys stand beside "path" in the same object, not in a nested one.
    static constexpr auto flatten = &T::download;
};

template <>
struct Record<base::VersionLibraryDownloads> {
    using T = base::VersionLibraryDownloads;
    static constexpr std::string_view name = "VersionLibraryDownloads";
    static constexpr auto fields =
        std::make_tuple(optional("artifact", &T::artifact),
                        defaulted("classifiers", &T::classifiers).omit_default());
};

// The name is the one thing a library must have. Its downloads, natives, rules and url may all be
// missing, so code that uses a library has to cope with their absence.
template <>
struct Record<base::VersionLibrary> {
    using T = base::VersionLibrary;
    static constexpr std::string_view name = "VersionLibrary";
    static constexpr auto fields = std::make_tuple(
        required("name", &T::name), defaulted("downloads", &T::downloads).omit_default(),
        optional("natives", &T::natives), optional("rules", &T::rules), optional("url", &T::url));
};

template <>
struct Record<base::VersionConditionalArgument> {
    using T = base::VersionConditionalArgument;
    static constexpr std::string_view name = "VersionConditionalArgument";
    static constexpr auto fields =
        std::make_tuple(required("value", &T::value), optional("rules", &T::rules).or_null());
};

template <>
struct Record<base::VersionArguments> {
    using T = base::VersionArguments;
    static constexpr std::string_view name = "VersionArguments";
    static constexpr auto fields = std::make_tuple(defaulted("game", &T::game).omit_default(),
                                                   defaulted("jvm", &T::jvm).omit_default());
};

template <>
struct Record<base::VersionLoggingFile> {
    using T = base::VersionLoggingFile;
    static constexpr std::string_view name = "VersionLoggingFile";
    static constexpr auto fields = std::make_tuple(required("id", &T::id));
    // As with a library's download, the keys of the file's download sit next to "id".
    static constexpr auto flatten = &T::download;
};

template <>
struct Record<base::VersionLogging> {
    using T = base::VersionLogging;
    static constexpr std::string_view name = "VersionLogging";
    static constexpr auto fields =
        std::make_tuple(defaulted("type", &T::type), required("argument", &T::argument),
                        required("file", &T::file));
};

template <>
struct Record<base::VersionJavaVersion> {
    using T = base::VersionJavaVersion;
    static constexpr std::string_view name = "VersionJavaVersion";
    static constexpr auto fields = std::make_tuple(optional("component", &T::component).or_null(),
                                                   required("majorVersion", &T::major_version));
};

template <>
struct Record<base::VersionAssetIndex> {
    using T = base::VersionAssetIndex;
    static constexpr std::string_view name = "VersionAssetIndex";
    static constexpr auto fields =
        std::make_tuple(required("id", &T::id), required("totalSize", &T::total_size));
    // "totalSize" belongs to the index record itself, while the flattened download brings its own
    // keys into the same object; the two sizes must not be confused.
    static constexpr auto flatten = &T::download;
};

// Only "id" is required. A document that inherits from another may therefore leave out its main
// class, libraries or asset index, and a reader of a single document can't count on them.
template <>
struct Record<base::VersionMetadata> {
    using T = base::VersionMetadata;
    static constexpr std::string_view name = "VersionMetadata";
    static constexpr auto fields = std::make_tuple(
        required("id", &T::id), optional("type", &T::type),
        optional("time", &T::time, LenientDate{}),
        optional("releaseTime", &T::release_time, LenientDate{}),
        optional("inheritsFrom", &T::inherits_from),
        optional("minimumLauncherVersion", &T::minimum_launcher_version),
        optional("javaVersion", &T::java_version), optional("assetIndex", &T::asset_index),
        optional("assets", &T::assets), optional("complianceLevel", &T::compliance_level),
        defaulted("downloads", &T::downloads).omit_default(),
        defaulted("libraries", &T::libraries).omit_default(), optional("mainClass", &T::main_class),
        optional("minecraftArguments", &T::minecraft_arguments),
        optional("arguments", &T::arguments), defaulted("logging", &T::logging).omit_default());
};

// Handed to read_untagged as the message for a value that fits no alternative.
inline constexpr std::string_view kSingleOrVecMismatch =
    "data did not match any variant of untagged enum SingleOrVec";
inline constexpr std::string_view kVersionArgumentMismatch =
    "data did not match any variant of untagged enum VersionArgument";

// Untagged: the value itself, else a list of values.
template <class T>
struct ValueCodec<base::SingleOrVec<T>> {
    // Tries a single T first and a list second: for a text type, "a" becomes a Single and ["a"] a
    // Vec of one. The order matters for a T that can itself be read from an array, since the
    // single form would win.
    template <class R>
    static bool read(R& r, base::SingleOrVec<T>& out) {
        return read_untagged(r, kSingleOrVecMismatch, [&](ValueReader& v) {
            // The value's text is taken once, because a failed first attempt may already have read
            // part of it. Each attempt gets a fresh reader over the whole text, with the same
            // position.
            const std::string_view value = v.take_value();
            ValueReader single(value, v.position());
            T one{};
            // Both attempts fill a local and assign it to out only after success, so a half-read
            // value doesn't end up there.
            if (ValueCodec<T>::read(single, one)) {
                out = base::SingleOrVec<T>::Single(std::move(one));
                return true;
            }
            ValueReader many(value, v.position());
            std::vector<T> list;
            if (!ValueCodec<std::vector<T>>::read(many, list)) return false;
            out = base::SingleOrVec<T>::Vec(std::move(list));
            return true;
        });
    }
};

// Untagged: a plain text, else a conditional argument. Any failure inside, down
// to a bad rule, is only the mismatch.
template <>
struct ValueCodec<base::VersionArgument> {
    // Chooses by the kind of the next value instead of by trial, so no second reader is needed.
    template <class R>
    static bool read(R& r, base::VersionArgument& out) {
        return read_untagged(r, kVersionArgumentMismatch, [&](ValueReader& v) {
            Kind kind;
            if (!v.peek(kind)) return false;
            // A string settles the choice: if reading it fails, the conditional form is not tried.
            if (kind == Kind::String) {
                std::string text;
                if (!v.read_string(text)) return false;
                out = base::VersionArgument::Plain(std::move(text));
                return true;
            }
            // Each kind other than a string, not just an object, is left to read_record to accept
            // or refuse.
            base::VersionConditionalArgument conditional;
            if (!read_record(v, conditional)) return false;
            out = base::VersionArgument::Conditional(std::move(conditional));
            return true;
        });
    }
};

// Written back in the shape it was read: the value itself, or the list.
template <class T>
struct ValueWriter<base::SingleOrVec<T>> {
    // Relies on a SingleOrVec holding exactly one of its alternatives: when single() gives null,
    // vec() must not, as it is dereferenced unchecked. A list of one stays a list and is not
    // reduced to its element.
    static void write(Writer& w, const base::SingleOrVec<T>& value) {
        if (const T* single = value.single()) {
            write_value(w, *single);
        } else {
            write_value(w, *value.vec());
        }
    }
};

template <>
struct ValueWriter<base::VersionArgument> {
    // The alternative held decides the shape, not the content: a conditional argument without
    // rules is still written as its record, not as plain text. conditional() must be non-null
    // whenever plain() is null.
    static void write(Writer& w, const base::VersionArgument& argument) {
        if (const std::string* plain = argument.plain()) {
            w.text(*plain);
        } else {
            write_value(w, *argument.conditional());
        }
    }
};

}  // namespace windlass::json
