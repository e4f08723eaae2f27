#pragma once
// A Maven coordinate: "group:artifact:version[:classifier][@extension]".
//
// The text is held once, at its exact length, with the length of each part; the
// parts are found from the lengths alone. The default extension "jar" is never
// stored, so "a:b:c@jar" and "a:b:c" are the same coordinate with the same text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace windlass::maven {

class Gav {
  public:
    static constexpr std::size_t max_length = 65535;

    // The placeholder "_:_:_", so that records can be built before a reader fills them.
    Gav() : Gav("_:_:_", 1, 1, 1, 0, 0) {}

    // Refuses texts over max_length, bytes other than ASCII letters, digits and
    // "*+-.:@_", "..", fewer than three or more than four ':'-parts before the first
    // '@', an empty part, and an empty extension or one holding another '@'.
    static std::optional<Gav> parse(std::string_view text);
    // The same; a good text keeps its buffer, a bad one is released.
    static std::optional<Gav> parse(std::string&& text);
    // A literal would fit both of the above.
    static std::optional<Gav> parse(const char* text) { return parse(std::string_view(text)); }

    // Also refuses ':' or '@' inside a part and '@' inside the extension, so the
    // text always parses back to the same parts. An extension of "jar" is not stored.
    static std::optional<Gav> make(std::string_view group, std::string_view artifact,
                                   std::string_view version,
                                   std::optional<std::string_view> classifier,
                                   std::optional<std::string_view> extension);

    // Same group, artifact, version and extension.
    std::optional<Gav> with_classifier(std::string_view classifier) const;

    std::string_view group() const { return {text_.data(), group_}; }
    std::string_view artifact() const { return {text_.data() + group_ + 1, artifact_}; }
    std::string_view version() const { return {text_.data() + group_ + artifact_ + 2, version_}; }
    std::optional<std::string_view> classifier() const {
        if (classifier_ == 0) return std::nullopt;
        return std::string_view{text_.data() + group_ + artifact_ + version_ + 3, classifier_};
    }
    // "jar" when none is stored.
    std::string_view extension() const {
        if (extension_ == 0) return "jar";
        return {text_.data() + text_.size() - extension_, extension_};
    }
    std::string_view as_str() const { return text_; }

    // group/dirs/artifact/version/artifact-version[-classifier].extension, with the
    // group split at '.' (empty segments add no level).
    std::filesystem::path file_path() const;
    // The same with '/', every group segment written, even an empty one.
    void append_url_path(std::string& out) const;
    std::string url_path() const;

    // Gav("a:b:c")
    std::string debug_string() const;

    friend bool operator==(const Gav& a, const Gav& b) { return a.text_ == b.text_; }

  private:
    Gav(std::string text, std::uint16_t group, std::uint16_t artifact, std::uint16_t version,
        std::uint16_t classifier, std::uint16_t extension)
        : text_(std::move(text)),
          group_(group),
          artifact_(artifact),
          version_(version),
          classifier_(classifier),
          extension_(extension) {}

    std::size_t file_name_length() const;
    void append_file_name(std::string& out) const;

    std::string text_;
    std::uint16_t group_;
    std::uint16_t artifact_;
    std::uint16_t version_;
    std::uint16_t classifier_;  // 0: none
    std::uint16_t extension_;   // 0: "jar"
};

// Writes the text.
std::ostream& operator<<(std::ostream& out, const Gav& gav);
// Test frameworks print the debug form.
void PrintTo(const Gav& gav, std::ostream* out);

}  // namespace windlass::maven

template <>
struct std::hash<windlass::maven::Gav> {
    std::size_t operator()(const windlass::maven::Gav& gav) const noexcept {
        return std::hash<std::string_view>{}(gav.as_str());
    }
};

template <>
struct fmt::formatter<windlass::maven::Gav> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const windlass::maven::Gav& gav, FormatContext& ctx) const {
        return fmt::formatter<std::string_view>::format(gav.as_str(), ctx);
    }
};
