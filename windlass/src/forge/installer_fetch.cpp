/*
 * Provides an open file of the loader's installer jar, downloading it only when needed. The
 * checksum published beside the jar is fetched first; if the file on disk matches it, that file is
 * opened and no jar is downloaded. Otherwise the jar is downloaded, with the checksum as the
 * expected digest if there was one.
 */
#include "forge/installer_fetch.hpp"

#include "base/check_file.hpp"
#include "download/entry.hpp"
#include "forge/error.hpp"
#include "platform/path_text.hpp"

namespace windlass::forge {

namespace {

// The ".sha1" beside the jar; none when the repository serves none or it is unreadable.
std::optional<json::Sha1Digest> published_sha1(const std::string& url,
                                               const std::filesystem::path& file) {
    std::filesystem::path sha1_file = file;
    // Appends to the file name itself, where /= would add a path component: "a.jar" becomes
    // "a.jar.sha1".
    sha1_file += ".sha1";
    download::Entry entry(url + ".sha1", sha1_file);
    entry.keep_open = true;
    download::NullDownloadHandler quiet;
    auto result = entry.download(quiet);
    auto* success = std::get_if<download::EntrySuccess>(&result);
    // Any failure here only means no checksum, so it never fails the installer fetch.
    if (success == nullptr || !success->inner.handle) return std::nullopt;
    std::string text;
    char buffer[256];
    // The size is tested before each read of up to 256 bytes, so an oversized reply stops at 4351
    // bytes at most. A read error ends the loop like the end of the file, and the text so far is
    // parsed.
    while (text.size() < 4096) {
        auto got = success->inner.handle->read(buffer, sizeof buffer);
        if (!got || *got == 0) break;
        text.append(buffer, *got);
    }
    return parse_published_sha1(text);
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
    const auto sha1 = published_sha1(url, file);
    // Without a checksum an existing jar cannot be verified, so it is not reused.
    if (sha1) {
        auto good = base::check_file(file, std::nullopt, *sha1, false);
        if (!good) return std::unexpected(ForgeError(std::move(good.error())));
        if (*good) {
            auto opened = platform::File::open(file, platform::OpenMode::Read);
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
        // Only a 404 means that this loader version has no installer; other failures keep their
        // download details.
        if (failed->kind.status() == std::optional<std::uint16_t>(404)) {
            return std::unexpected(ForgeError::InstallerNotFound{std::string(loader_version)});
        }
        return std::unexpected(ForgeError(base::BaseError::Download{
            download::BatchResult::from_entry_error(std::move(*failed))}));
    }
    auto& success = std::get<download::EntrySuccess>(result);
    // The caller is promised an open file, so a success without a handle becomes an error.
    if (!success.inner.handle) {
        return std::unexpected(ForgeError(base::BaseError::internal(
            base::IoError{std::make_error_code(std::errc::bad_file_descriptor), {}},
            platform::path_text(file))));
    }
    return std::move(*success.inner.handle);
}

}  // namespace windlass::forge
