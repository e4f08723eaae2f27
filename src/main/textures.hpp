#pragma once
// Skin and cape changes at the community server: checked PNG uploads and removals, each
// with a freshly refreshed session, ending with a new read of the appearance.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/appearance.hpp"
#include "main/config.hpp"
#include "main/error.hpp"

namespace quorvale {

enum class TextureKind { Skin, Cape };

// "skin" or "cape": the endpoint's last path segment.
std::string_view texture_kind_name(TextureKind kind);
// "Skin" or "Cape", for messages.
std::string_view texture_kind_label(TextureKind kind);

// Files larger than this are refused before decoding.
inline constexpr std::size_t kMaxUploadBytes = 8 * 1024 * 1024;

std::expected<Appearance, Error> upload_texture(const Config& config,
                                                const std::filesystem::path& file, TextureKind kind,
                                                const std::optional<std::string>& model);

std::expected<Appearance, Error> delete_texture(const Config& config, TextureKind kind);

// The form's file name: the path's last component when it is valid UTF-8, else
// "texture.png".
std::string upload_file_name(const std::filesystem::path& file);

}  // namespace quorvale
