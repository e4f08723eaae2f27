#pragma once
// Loader versions: reading the repositories' maven metadata, comparing version numbers
// and choosing the latest loader build of a game version.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forge/settings.hpp"

namespace windlass::forge {

class ForgeError;

// The metadata documents of one loader kind, as text.
struct LoaderMetadata {
    std::string primary;
    // NeoForge only: the first builds for 1.20.1, published under another artifact.
    std::optional<std::string> secondary;
    bool neoforge = false;
};

// The text of each "version" element of a maven metadata document, in document order,
// read one token at a time with expat. A leading byte-order mark is skipped. Any element
// event inside an open version element, or a tokenizer error, ends the iteration; what
// was yielded before stays valid (the views point into the document).
class MetadataVersions {
  public:
    explicit MetadataVersions(std::string_view document);
    MetadataVersions(MetadataVersions&&) noexcept;
    MetadataVersions& operator=(MetadataVersions&&) noexcept;
    ~MetadataVersions();

    // The next version text, raw as the document spells it; none at the end.
    std::optional<std::string_view> next();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Every version that MetadataVersions yields.
std::vector<std::string_view> metadata_versions(std::string_view document);

// (major, minor, patch) from "21.1.77", "26.1" (patch 0); with `strip_suffix` the text
// from the first "-" is dropped first. Each part is an optional "+" and decimal digits
// that fit 16 bits; anything after a third "." is not looked at.
std::optional<std::array<std::uint16_t, 3>> parse_version_numbers(std::string_view text,
                                                                  bool strip_suffix);

// Up to four "."-separated numbers (optional "+" and decimal digits fitting 16 bits),
// missing ones 0, parts after the fourth ignored; none for an empty or bad part or, with
// `min_parts`, fewer parts than that.
std::optional<std::array<std::uint16_t, 4>> parse_number_tuple(std::string_view text,
                                                               std::size_t min_parts = 1);

// The text every loader version for this game version starts with; none when the
// kind has no build for it (NeoForge pre-releases, unreadable versions).
std::optional<std::string> loader_version_prefix(bool neoforge, std::string_view game_version);

// The latest loader version for the game version, a view into the metadata; with
// `stable`, NeoForge's alpha and beta builds are passed over.
std::optional<std::string_view> latest_loader_version(const LoaderMetadata& metadata,
                                                      std::string_view game_version, bool stable);

// The metadata documents of the kind, through the download cache.
std::expected<LoaderMetadata, ForgeError> request_loader_versions(
    LoaderKind kind, const LoaderRepositories& repositories);

}  // namespace windlass::forge
