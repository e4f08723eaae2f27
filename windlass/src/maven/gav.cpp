/*
 * Checks Maven coordinates of the form group:artifact:version, with an optional :classifier and
 * @extension, and builds file names and paths from them. Parsing and assembling from parts lead to
 * the same stored form: one text without "@jar", plus the length of each part. A length of 0
 * stands for an absent classifier or extension. The path methods work from those parts and check
 * nothing again, so the rules must hold before a Gav is constructed.
 */
#include "maven/gav.hpp"

#include <array>
#include <ostream>

namespace windlass::maven {
namespace {

// Built at compile time and indexed by byte value. Slashes, blanks, quotes and non-ASCII bytes are
// not in it, which the path and debug output rely on.
constexpr std::array<bool, 256> allowed_bytes = [] {
    std::array<bool, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (unsigned char c : std::string_view("*+-.:@_"))
        table[c] = true;
    return table;
}();

// The character rule: allowed bytes only, and no "..". Parts are joined by ':' or
// '@', so checking each part alone also checks the joined text.
bool allowed(std::string_view text) {
    char previous = '\0';
    for (char c : text) {
        if (!allowed_bytes[static_cast<unsigned char>(c)]) return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

// Lengths rather than views, so a layout stays valid when its text is moved or copied.
struct Layout {
    std::uint16_t group, artifact, version, classifier, extension;
    std::size_t kept;  // the text's length once a "@jar" is dropped
};

std::optional<Layout> scan(std::string_view text) {
    // The limit applies to the text as given, "@jar" included, and is tested before lengths are
    // narrowed to 16 bits.
    if (text.size() > Gav::max_length || !allowed(text)) return std::nullopt;
    Layout layout{};
    layout.kept = text.size();
    std::string_view coordinate = text;
    // The extension is split off first, so a ':' after the '@' belongs to it and is not counted as
    // a separator.
    if (std::size_t at = text.find('@'); at != std::string_view::npos) {
        std::string_view extension = text.substr(at + 1);
        if (extension.empty() || extension.find('@') != std::string_view::npos) {
            return std::nullopt;
        }
        coordinate = text.substr(0, at);
        if (extension == "jar") {
            // For "org.a:b:1@jar" the '@' is at 9, so 9 characters are kept and the extension's
            // length stays 0.
            layout.kept = at;
        } else {
            layout.extension = static_cast<std::uint16_t>(extension.size());
        }
    }
    constexpr auto npos = std::string_view::npos;
    std::size_t first = coordinate.find(':');
    if (first == npos) return std::nullopt;
    std::size_t second = coordinate.find(':', first + 1);
    if (second == npos) return std::nullopt;
    std::size_t third = coordinate.find(':', second + 1);
    std::size_t version_end = third == npos ? coordinate.size() : third;
    if (third != npos) {
        std::string_view classifier = coordinate.substr(third + 1);
        // A trailing ':' and a fifth part are both refused.
        if (classifier.empty() || classifier.find(':') != npos) return std::nullopt;
        layout.classifier = static_cast<std::uint16_t>(classifier.size());
    }
    layout.group = static_cast<std::uint16_t>(first);
    layout.artifact = static_cast<std::uint16_t>(second - first - 1);
    layout.version = static_cast<std::uint16_t>(version_end - second - 1);
    // The separators alone do not prove that the parts hold anything: "a::1" gives an artifact
    // length of 0.
    if (layout.group == 0 || layout.artifact == 0 || layout.version == 0) return std::nullopt;
    return layout;
}

// Refuses separators inside a part; with one, the joined text would split differently when parsed.
bool plain_part(std::string_view part) {
    return !part.empty() && part.find_first_of(":@") == std::string_view::npos && allowed(part);
}

}  // namespace

std::optional<Gav> Gav::parse(std::string_view text) {
    std::optional<Layout> layout = scan(text);
    if (!layout) return std::nullopt;
    return Gav(std::string(text.substr(0, layout->kept)), layout->group, layout->artifact,
               layout->version, layout->classifier, layout->extension);
}

std::optional<Gav> Gav::parse(std::string&& text) {
    // Taken over here so that a refused text is freed on return.
    std::string owned = std::move(text);
    std::optional<Layout> layout = scan(owned);
    if (!layout) return std::nullopt;
    // Only the end is cut off, so the lengths from the scan still describe the text.
    owned.resize(layout->kept);
    owned.shrink_to_fit();
    return Gav(std::move(owned), layout->group, layout->artifact, layout->version,
               layout->classifier, layout->extension);
}

std::optional<Gav> Gav::make(std::string_view group, std::string_view artifact,
                             std::string_view version, std::optional<std::string_view> classifier,
                             std::optional<std::string_view> extension) {
    if (!plain_part(group) || !plain_part(artifact) || !plain_part(version)) return std::nullopt;
    // A classifier that is given but empty is refused, whereas an absent one is fine.
    if (classifier && !plain_part(*classifier)) return std::nullopt;
    // Empty below means none; the extension "jar" is not stored.
    const std::string_view kept_classifier = classifier.value_or(std::string_view{});
    std::string_view kept_extension;
    if (extension) {
        // Not plain_part, because an extension may contain ':', just as in a parsed text.
        if (extension->empty() || extension->find('@') != std::string_view::npos ||
            !allowed(*extension)) {
            return std::nullopt;
        }
        if (*extension != "jar") kept_extension = *extension;
    }
    // The 2 counts the colons between the three required parts; each optional part adds one for
    // its own separator.
    std::size_t length = group.size() + artifact.size() + version.size() + 2;
    if (!kept_classifier.empty()) length += kept_classifier.size() + 1;
    if (!kept_extension.empty()) length += kept_extension.size() + 1;
    if (length > max_length) return std::nullopt;

    std::string text;
    text.reserve(length);
    text.append(group).append(1, ':').append(artifact).append(1, ':').append(version);
    if (!kept_classifier.empty()) text.append(1, ':').append(kept_classifier);
    if (!kept_extension.empty()) text.append(1, '@').append(kept_extension);
    return Gav(std::move(text), static_cast<std::uint16_t>(group.size()),
               static_cast<std::uint16_t>(artifact.size()),
               static_cast<std::uint16_t>(version.size()),
               static_cast<std::uint16_t>(kept_classifier.size()),
               static_cast<std::uint16_t>(kept_extension.size()));
}

// Goes through make, so the new classifier is checked and the length limit applies to the longer
// text.
std::optional<Gav> Gav::with_classifier(std::string_view classifier) const {
    return make(group(), artifact(), version(), classifier, extension());
}

// Must agree with append_file_name, since callers reserve by it. The 2 is for '-' and '.': "lib",
// "1.0" and "zip" give 3 + 3 + 2 + 3 = 11, and the classifier "sources" adds 8.
std::size_t Gav::file_name_length() const {
    std::size_t length = artifact_ + version_ + 2 + extension().size();
    if (classifier_ != 0) length += classifier_ + 1;
    return length;
}

void Gav::append_file_name(std::string& out) const {
    out.append(artifact()).append(1, '-').append(version());
    if (classifier_ != 0) out.append(1, '-').append(*classifier());
    out.append(1, '.').append(extension());
}

// Each dot in the group starts a new directory, while dots in the artifact and version stay:
// "org.example:lib:1.0@zip" gives org/example/lib/1.0/lib-1.0.zip.
std::filesystem::path Gav::file_path() const {
    std::filesystem::path path;
    std::string_view rest = group();
    while (!rest.empty()) {
        std::size_t dot = rest.find('.');
        std::string_view segment = rest.substr(0, dot);
        if (!segment.empty()) path /= segment;
        // Without a further dot the segment was the last one, and an empty rest ends the loop.
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    path /= artifact();
    path /= version();
    std::string name;
    name.reserve(file_name_length());
    append_file_name(name);
    path /= name;
    return path;
}

void Gav::append_url_path(std::string& out) const {
    // The 3 is for the slashes after the group, artifact and version.
    out.reserve(out.size() + group_ + artifact_ + version_ + 3 + file_name_length());
    const std::size_t group_start = out.size();
    out.append(group());
    // Starts at the group, so text already in `out` keeps its dots, and runs before the artifact
    // and version are appended, so theirs are kept too.
    for (std::size_t i = group_start; i < out.size(); ++i) {
        if (out[i] == '.') out[i] = '/';
    }
    out.append(1, '/').append(artifact()).append(1, '/').append(version()).append(1, '/');
    append_file_name(out);
}

std::string Gav::url_path() const {
    std::string out;
    append_url_path(out);
    return out;
}

std::string Gav::debug_string() const {
    // The character rule leaves nothing to escape.
    std::string out;
    // The 7 is for the five characters before the text and the two after it.
    out.reserve(text_.size() + 7);
    out.append("Gav(\"").append(text_).append("\")");
    return out;
}

std::ostream& operator<<(std::ostream& out, const Gav& gav) {
    return out << gav.as_str();
}

// GoogleTest looks for a function of this name and signature to print values in its failure
// messages.
void PrintTo(const Gav& gav, std::ostream* out) {
    *out << gav.debug_string();
}

}  // namespace windlass::maven
