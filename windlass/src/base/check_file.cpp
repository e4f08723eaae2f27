#include "base/check_file.hpp"

#include "base/path_rules.hpp"

#include <array>

#include "base/version_write.hpp"
#include "digest/digest.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"

namespace windlass::base {

namespace {

namespace fs = std::filesystem;

BaseError check_file_error(std::error_code code, const fs::path& file) {
    return BaseError::internal(IoError{code, {}}, "check file: " + platform::path_text(file));
}

// The file or a directory on its path does not exist. ENOTDIR too: a file where the
// path needs a directory, which Windows reports as a missing path.
bool is_missing(std::error_code code) {
    return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

// What the path names, links followed; none when it does not exist.
std::expected<std::optional<fs::file_type>, BaseError> file_kind(const fs::path& file) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found || (error && is_missing(error))) {
        return std::nullopt;
    }
    if (error) return std::unexpected(check_file_error(error, file));
    return status.type();
}

std::expected<bool, BaseError> check_digest(const fs::path& file, fs::file_type kind,
                                            std::optional<std::uint32_t> expected_size,
                                            const json::Sha1Digest& expected_sha1,
                                            bool missing_ok) {
    // A directory cannot be read as a file (Windows refuses the open; POSIX is told the
    // same here). Anything else that is not a regular file (a FIFO, a device, a socket)
    // is never opened, as its open or read could block for ever: it holds no file of
    // the expected digest.
    if (kind == fs::file_type::directory) {
        return std::unexpected(
            check_file_error(std::make_error_code(std::errc::is_a_directory), file));
    }
    if (kind != fs::file_type::regular) return false;

    auto opened = platform::File::open(file, platform::OpenMode::Read);
    if (!opened) {
        if (is_missing(opened.error())) return missing_ok;
        return std::unexpected(check_file_error(opened.error(), file));
    }
    platform::File& handle = *opened;

    if (expected_size) {
        auto length = handle.seek_end();
        if (!length) return std::unexpected(check_file_error(length.error(), file));
        if (*length != *expected_size) return false;
        if (auto rewound = handle.seek(0); !rewound) {
            return std::unexpected(check_file_error(rewound.error(), file));
        }
    }

    digest::Sha1 sha1;
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = handle.read(buffer.data(), buffer.size());
        if (!got) return std::unexpected(check_file_error(got.error(), file));
        if (*got == 0) break;
        sha1.update(buffer.data(), *got);
    }
    handle.close();
    return sha1.finish() == expected_sha1;
}

std::expected<bool, BaseError> check_metadata(const fs::path& file, fs::file_type kind,
                                              std::optional<std::uint32_t> expected_size,
                                              bool missing_ok) {
    if (!expected_size) return true;
    // Only a regular file has a length to compare: a directory or any other kind of
    // entry where a file of some size is expected is a mismatch, on every host.
    if (kind != fs::file_type::regular) return false;
    std::error_code error;
    const std::uintmax_t length = fs::file_size(file, error);
    if (error) {
        if (is_missing(error)) return missing_ok;
        return std::unexpected(check_file_error(error, file));
    }
    return length == *expected_size;
}

BaseError unsafe_path_error(std::string_view path) {
    return BaseError::internal(IoError{std::make_error_code(std::errc::invalid_argument),
                                       "path is not relative or contains unsafe components"},
                               std::string(path));
}

}  // namespace

std::expected<bool, BaseError> check_file(const fs::path& file,
                                          std::optional<std::uint32_t> expected_size,
                                          const std::optional<json::Sha1Digest>& expected_sha1,
                                          bool missing_ok) {
    auto kind = file_kind(file);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (!*kind) return missing_ok;
    if (expected_sha1) return check_digest(file, **kind, expected_size, *expected_sha1, missing_ok);
    return check_metadata(file, **kind, expected_size, missing_ok);
}

std::expected<std::string_view, BaseError> check_relative_path(std::string_view path) {
    if (!is_plain_relative_path(path)) return std::unexpected(unsafe_path_error(path));
    return path;
}

namespace detail {

std::expected<void, BaseError> write_json_file(const fs::path& file,
                                               const VersionMetadata& metadata,
                                               const SinkFilter& filter) {
    const fs::path parent = file.parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) return std::unexpected(BaseError::internal(error, platform::path_text(parent)));
    }

    auto replacement = platform::FileReplacement::begin(file, ".tmp");
    if (!replacement) {
        return std::unexpected(BaseError::internal(replacement.error(), platform::path_text(file)));
    }
    auto fail = [&](auto error) -> std::expected<void, BaseError> {
        return std::unexpected(BaseError::internal(std::move(error), platform::path_text(file)));
    };

    {
        json::FileSink file_sink(replacement->file());
        std::unique_ptr<json::ByteSink> filtered = filter ? filter(file_sink) : nullptr;
        json::BufferedSink buffered(filtered ? *filtered : file_sink);
        if (auto written = serialize_version_metadata(metadata, buffered); !written) {
            return fail(std::move(written.error()));
        }
        if (auto flushed = buffered.flush(); !flushed) {
            return fail(IoError{std::make_error_code(std::errc::io_error), flushed.error()});
        }
    }
    if (std::error_code renamed = replacement->commit()) return fail(renamed);
    return {};
}

}  // namespace detail

std::expected<void, BaseError> write_json_file(const fs::path& file,
                                               const VersionMetadata& metadata) {
    return detail::write_json_file(file, metadata, nullptr);
}

}  // namespace windlass::base
