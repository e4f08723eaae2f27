#pragma once
// Judging a file on disk by its expected size and SHA-1, keeping document paths
// below their roots, and writing a version document.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/version.hpp"
#include "json/sha1_hex.hpp"
#include "json/sink.hpp"

namespace windlass::base {

// True when the file can be kept, false when it must be fetched again (wrong size
// or digest); `missing_ok` when it does not exist. With a digest the file is read
// (unless its size is already wrong); without one only its metadata is looked at,
// and with neither any existing entry will do. Only a regular file has a size or a
// digest: any other entry is a mismatch when either is expected, and is never opened
// (a FIFO would block), except that a directory with a digest to check is an error.
// Any other failure is Internal with the origin "check file: <path>".
std::expected<bool, BaseError> check_file(const std::filesystem::path& file,
                                          std::optional<std::uint32_t> expected_size,
                                          const std::optional<json::Sha1Digest>& expected_sha1,
                                          bool missing_ok);

// The path when, read by Windows rules on every host, it stays below the root it is
// joined to: only plain names and "." between "/" or "\" separators. A drive ("C:"),
// a share ("\\srv\share"), the "\\?\" and "\\.\" forms, a leading separator and ".."
// are refused. The empty path is accepted.
std::expected<std::string_view, BaseError> check_relative_path(std::string_view path);

// Writes the document as compact JSON, creating the missing parent directories. The
// bytes go to a new file beside the target (exclusive create, no link followed, a name
// of its own) that then replaces it, so a failed write leaves the previous document
// whole and no temporary file behind, and nothing planted at a name is written through.
std::expected<void, BaseError> write_json_file(const std::filesystem::path& file,
                                               const VersionMetadata& metadata);

namespace detail {

// Builds the sink that stands between the 8 KiB buffer and the file; the tests make
// one that fails.
using SinkFilter = std::function<std::unique_ptr<json::ByteSink>(json::ByteSink& file)>;

std::expected<void, BaseError> write_json_file(const std::filesystem::path& file,
                                               const VersionMetadata& metadata,
                                               const SinkFilter& filter);

}  // namespace detail

}  // namespace windlass::base
