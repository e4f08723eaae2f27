/*
 * Builds the JVM and game argument lists of a launch from the version hierarchy and fills in their
 * "${name}" placeholders. collect_arguments gathers the lists, either from structured arguments
 * filtered by rules or from an old single argument line. replace_arguments then asks a callback
 * for each placeholder, and BaseArguments is such a callback, answering from the install's paths,
 * hierarchy and settings. Text is handled as UTF-8 by one shared decoder, both when a line is
 * split and when a path is turned into an argument.
 */
#include "base/launch_args.hpp"

#include <array>
#include <cstdint>

#include "base/rules.hpp"
#include "platform/path_text.hpp"

namespace windlass::base {

namespace fs = std::filesystem;

namespace {

// Stands in for the JVM list of versions that only have the single argument line, which holds game
// arguments alone. "-cp" and "${classpath}" are two arguments and must stay next to each other in
// this order.
constexpr std::array<std::string_view, 5> kDefaultJvmArguments = {
    "-Djava.library.path=${natives_directory}",
    "-Dminecraft.launcher.brand=${launcher_name}",
    "-Dminecraft.launcher.version=${launcher_version}",
    "-cp",
    "${classpath}",
};

// One UTF-8 sequence at `at`: its code point and length; none when invalid.
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view text, std::size_t at) {
    // The caller must pass an `at` below the size of the text.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return std::pair{char32_t(lead), std::size_t{1}};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is invalid, and this check keeps the loop below
    // within bounds.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    // `least` refuses forms longer than needed: C0 80 decodes to 0, below the 0x80 that two bytes
    // must reach. Values past the Unicode range and surrogates are refused too, while E2 82 AC
    // passes as 0x20AC.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair{code, length};
}

// The code points with Unicode's White_Space property, not only the ASCII ones, which is why
// splitting has to decode whole sequences.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Runs of white space separate once and give no empty pieces, and quotes have no special meaning:
// "--width  800" gives two pieces. A byte that is not valid UTF-8 is kept as it is, as part of its
// piece.
std::vector<std::string> split_white_space(std::string_view line) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t at = 0;
    while (at < line.size()) {
        auto decoded = decode(line, at);
        const std::size_t length = decoded ? decoded->second : 1;
        if (decoded && is_white_space(decoded->first)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece.append(line.substr(at, length));
        }
        at += length;
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string_view version_type_text(VersionType type) {
    switch (type) {
        case VersionType::Release:
            return "release";
        case VersionType::Snapshot:
            return "snapshot";
        case VersionType::OldBeta:
            return "old_beta";
        case VersionType::OldAlpha:
            return "old_alpha";
    }
    return "release";
}

}  // namespace

// Appends to `out`, so calls for several versions add up. A conditional argument contributes all
// of its values or none, and one without rules is always taken.
void flatten_arguments(std::vector<std::string>& out, const std::vector<VersionArgument>& arguments,
                       const Features& features) {
    for (const VersionArgument& argument : arguments) {
        if (const std::string* text = argument.plain()) {
            out.push_back(*text);
            continue;
        }
        const VersionConditionalArgument& conditional = *argument.conditional();
        if (conditional.rules && !check_rules(*conditional.rules, features)) continue;
        for (const std::string& value : conditional.value.values())
            out.push_back(value);
    }
}

void replace_arguments(std::vector<std::string>& args, const ArgumentValue& value) {
    for (std::string& text : args) {
        std::size_t cursor = 0;
        for (;;) {
            const std::size_t open = text.find("${", cursor);
            if (open == std::string::npos) break;
            const std::size_t close = text.find('}', open + 2);
            if (close == std::string::npos) break;
            const std::string name = text.substr(open + 2, close - open - 2);
            std::optional<std::string> replacement = value(name);
            if (!replacement) {
                // A name without a value stays in the text as written, and the search goes on
                // behind it.
                cursor = close + 1;
                continue;
            }
            text.replace(open, close + 1 - open, *replacement);
            // Continues behind the inserted text, so a value is not expanded again. In "a${x}b"
            // with the value "${x}" for x, open is 1 and the cursor moves to 5, where a restart at
            // 1 would loop forever.
            cursor = open + replacement->size();
        }
    }
}

ArgumentLists collect_arguments(const std::vector<HierarchyEntry>& hierarchy,
                                const Features& features) {
    ArgumentLists lists;
    for (const HierarchyEntry& entry : hierarchy) {
        const VersionMetadata& metadata = entry.metadata;
        if (metadata.arguments) {
            flatten_arguments(lists.jvm, metadata.arguments->jvm, features);
            flatten_arguments(lists.game, metadata.arguments->game, features);
            // Structured arguments take precedence within an entry; its single argument line is
            // then not looked at.
            continue;
        }
        if (metadata.minecraft_arguments) {
            // Assigning, not appending, drops whatever earlier entries gathered in both lists, and
            // the break keeps later entries out: the single line is a complete set by itself.
            lists.jvm.assign(kDefaultJvmArguments.begin(), kDefaultJvmArguments.end());
            lists.game = split_white_space(*metadata.minecraft_arguments);
            break;
        }
    }
    return lists;
}

std::string argument_path_text(const fs::path& path) {
    const std::string text = platform::path_text(path);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (auto decoded = decode(text, at)) {
            out.append(text, at, decoded->second);
            at += decoded->second;
        } else {
            // The UTF-8 form of U+FFFD. Moving on by one byte lets decoding resume at the next
            // valid sequence, so two bad bytes in a row give two replacement characters.
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out;
}

std::string classpath_value(const std::vector<fs::path>& files) {
    std::string out;
    bool first = true;
    for (const fs::path& file : files) {
        // The separator is ";" on every host and has to match the answer for "classpath_separator"
        // below.
        if (!first) out += ';';
        first = false;
        const std::string text = argument_path_text(file);
        if (text.find(';') != std::string::npos) {
            out += '"' + text + '"';
        } else {
            out += text;
        }
    }
    return out;
}

// Returning none makes replace_arguments leave the placeholder as it is, which happens for an
// unknown name as well as for a known one whose value is absent.
std::optional<std::string> BaseArguments::operator()(std::string_view name) const {
    if (name == "classpath") return classpath_value(files.classpath_files);
    if (name == "classpath_separator") return std::string(";");
    if (name == "natives_directory") return argument_path_text(natives_dir);
    if (name == "library_directory") return argument_path_text(libraries_root);
    if (name == "game_directory") return argument_path_text(main_root);
    if (name == "assets_root") return argument_path_text(assets_root);
    if (name == "game_assets") {
        if (virtual_dir == nullptr) return std::nullopt;
        return argument_path_text(*virtual_dir);
    }
    if (name == "assets_index_name") {
        if (!assets_index_name) return std::nullopt;
        return std::string(*assets_index_name);
    }
    if (name == "version_name") {
        // Guards front(), which needs at least one entry.
        if (hierarchy.empty()) return std::nullopt;
        return hierarchy.front().id;
    }
    if (name == "version_type") {
        // The first entry that states a type decides, so one without a type takes it from an entry
        // after it.
        for (const HierarchyEntry& entry : hierarchy) {
            if (entry.metadata.type) return std::string(version_type_text(*entry.metadata.type));
        }
        return std::nullopt;
    }
    if (name == "launcher_name")
        return std::string(settings.launcher_name.value_or(std::string(kLauncherName)));
    if (name == "launcher_version") {
        return std::string(settings.launcher_version.value_or(std::string(kLauncherVersion)));
    }
    return std::nullopt;
}

}  // namespace windlass::base
