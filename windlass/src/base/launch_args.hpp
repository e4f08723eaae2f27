#pragma once
// The launch arguments of an install: the version documents' argument lists flattened
// under their rules, and the placeholders ("${name}") substituted.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arguments.hpp"
#include "base/hierarchy.hpp"
#include "base/install_event.hpp"
#include "base/libraries.hpp"
#include "base/settings.hpp"

namespace windlass::base {

// The core's own name and version, for "launcher_name" and "launcher_version".
inline constexpr std::string_view kLauncherName = "windlass";
inline constexpr std::string_view kLauncherVersion = "5.0.6";

// Appends the plain texts and the values of the conditional arguments that their
// rules allow (an empty rule list allows nothing; no rule list allows).
void flatten_arguments(std::vector<std::string>& out, const std::vector<VersionArgument>& arguments,
                       const Features& features);

// A placeholder's value by its name; none leaves the placeholder in place.
using ArgumentValue = std::function<std::optional<std::string>(std::string_view name)>;

// Replaces each "${name}" whose name has a value, left to right; inserted values are
// not searched again, and an opening "${" without a "}" ends the text's substitution.
void replace_arguments(std::vector<std::string>& args, const ArgumentValue& value);

struct ArgumentLists {
    std::vector<std::string> jvm;
    std::vector<std::string> game;
};

// Child first: "arguments" accumulate; the first version with only "minecraftArguments"
// replaces everything by the default JVM arguments and its own split line, and ends it.
ArgumentLists collect_arguments(const std::vector<HierarchyEntry>& hierarchy,
                                const Features& features);

// What the base layer substitutes; every path canonical.
struct BaseArguments {
    const LibraryFiles& files;
    const std::filesystem::path& natives_dir;
    const BaseInstaller& settings;
    const std::vector<HierarchyEntry>& hierarchy;
    const std::filesystem::path& main_root;
    const std::filesystem::path& libraries_root;
    const std::filesystem::path& assets_root;
    std::optional<std::string_view> assets_index_name;   // none without an asset index
    const std::filesystem::path* virtual_dir = nullptr;  // null without a virtual layout

    std::optional<std::string> operator()(std::string_view name) const;
};

// The path's UTF-8 text with every invalid sequence as U+FFFD.
std::string argument_path_text(const std::filesystem::path& path);

// The class path value: the files joined with ";", a file holding ";" in double quotes.
std::string classpath_value(const std::vector<std::filesystem::path>& files);

}  // namespace windlass::base
