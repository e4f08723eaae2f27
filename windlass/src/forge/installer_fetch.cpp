#include "forge/installer_fetch.hpp"

#include "base/check_file.hpp"
#include "download/entry.hpp"
#include "forge/error.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace windlass::forge {

namespace {

// The ".sha1" beside the jar; none when the repository has none (404). Any other
// failure is an error: a repository that publishes digests must not have its jar run
// unchecked because the digest could not be read. A failed fetch is a failed download,
// listed like the jar's own would be.
std::expected<std::optional<json::Sha1Digest>, ForgeError> published_sha1(
    const std::string& url, const std::filesystem::path& file) {
    std::filesystem::path sha1_file = file;
    sha1_file += ".sha1";
    const std::string sha1_url = url + ".sha1";
    const std::string origin = fmt::format("download digest: {}", sha1_url);
    download::Entry entry(sha1_url, sha1_file);
    entry.keep_open = true;
    download::NullDownloadHandler quiet;
    auto result = entry.download(quiet);
    if (auto* failed = std::get_if<download::EntryError>(&result)) {
        if (failed->kind.status() == std::optional<std::uint16_t>(404)) return std::nullopt;
        return std::unexpected(ForgeError(base::BaseError::Download{
            download::BatchResult::from_entry_error(std::move(*failed))}));
    }
    auto& success = std::get<download::EntrySuccess>(result);
    auto unreadable = [&](std::error_code code) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            base::IoError{code, "the published SHA-1 digest cannot be read"}, origin)));
    };
    if (!success.inner.handle)
        return unreadable(std::make_error_code(std::errc::bad_file_descriptor));
    std::string text;
    char buffer[256];
    while (text.size() < 4096) {
        auto got = success.inner.handle->read(buffer, sizeof buffer);
        if (!got) return unreadable(got.error());
        if (*got == 0) break;
        text.append(buffer, *got);
    }
    auto sha1 = parse_published_sha1(text);
    if (!sha1) return unreadable(std::make_error_code(std::errc::illegal_byte_sequence));
    return sha1;
}

}  // namespace

std::optional<json::Sha1Digest> parse_published_sha1(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    // Takes the first word only, as checksum files may name the file after the digest: " ab12
    // x.jar" yields "ab12". Blank text yields an empty word.
    while (begin < text.size() && blank(text[begin]))
        ++begin;
    std::size_t end = begin;
    while (end < text.size() && !blank(text[end]))
        ++end;
    return json::parse_sha1_hex(text.substr(begin, end - begin));
}

std::expected<platform::File, ForgeError> fetch_installer(const std::string& url,
                                                          const std::filesystem::path& file,
                                                          std::string_view loader_version,
                                                          base::InstallHandler& handler) {
    auto published = published_sha1(url, file);
    if (!published) return std::unexpected(std::move(published.error()));
    const std::optional<json::Sha1Digest>& sha1 = *published;
    if (sha1) {
        auto good = base::check_file(file, std::nullopt, *sha1, false);
        if (!good) return std::unexpected(ForgeError(std::move(good.error())));
        if (*good) {
            auto opened = platform::open_regular_file(file);
            if (opened) return std::move(*opened);
            return std::unexpected(ForgeError(base::BaseError::internal(
                base::IoError{opened.error(), {}}, platform::path_text(file))));
        }
    }
    download::Entry entry(url, file);
    entry.expected_sha1 = sha1;
    entry.use_cache = false;
    entry.keep_open = true;
    entry.max_retries = 2;
    download::DownloadProgressAdapter progress(handler);
    auto result = entry.download(progress);
    if (auto* failed = std::get_if<download::EntryError>(&result)) {
        if (failed->kind.status() == std::optional<std::uint16_t>(404)) {
            return std::unexpected(ForgeError::InstallerNotFound{std::string(loader_version)});
        }
        return std::unexpected(ForgeError(base::BaseError::Download{
            download::BatchResult::from_entry_error(std::move(*failed))}));
    }
    auto& success = std::get<download::EntrySuccess>(result);
    if (!success.inner.handle) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            base::IoError{std::make_error_code(std::errc::bad_file_descriptor), {}},
            platform::path_text(file))));
    }
    return std::move(*success.inner.handle);
}

}  // namespace windlass::forge
