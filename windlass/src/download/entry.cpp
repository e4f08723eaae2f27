/*
 * Carries entries and batches up to the point of transfer, and turns them and their results into
 * text. Both download() methods first get the shared HTTP client, then hand over to
 * download_single or download_batch. If the client cannot be built, an entry reports that as its
 * own error, while a batch returns it instead of a result. BatchResult stores failures as
 * positions into its entries, so the two vectors must agree; the error iterator checks this on
 * each access.
 */
#include "download/entry.hpp"

#include <cstdio>
#include <cstdlib>

#include "digest/digest.hpp"
#include "download/batch.hpp"
#include "download/client.hpp"
#include "json/debug_text.hpp"
#include "platform/known_folders.hpp"

namespace windlass::download {
namespace {

// Concurrent transfers of one batch.
constexpr std::size_t kBatchConcurrency = 40;

std::string debug_optional_sha1(const std::optional<json::Sha1Digest>& sha1) {
    if (!sha1) return "None";
    return fmt::format("Some(\"{}\")", json::sha1_hex(*sha1));
}

std::string debug_result(const EntryResult& result) {
    if (auto* success = std::get_if<EntrySuccess>(&result)) {
        return fmt::format("Ok({})", success->debug());
    }
    return fmt::format("Err({})", std::get<EntryError>(result).debug());
}

}  // namespace

std::string EntryCore::debug() const {
    std::string out = "EntryCore { url: ";
    json::append_debug_string(out, url);
    out += ", file: ";
    json::append_debug_path(out, file);
    out += " }";
    return out;
}

std::string EntrySuccessInner::debug() const {
    std::string handle_text = "None";
    if (handle) handle_text = fmt::format("Some(File({}))", handle->native());
    return fmt::format("EntrySuccessInner {{ size: {}, sha1: \"{}\", handle: {} }}", size,
                       json::sha1_hex(sha1), handle_text);
}

std::string EntrySuccess::debug() const {
    return fmt::format("EntrySuccess {{ core: {}, inner: {} }}", core.debug(), inner.debug());
}

std::string EntryError::debug() const {
    return fmt::format("EntryError {{ core: {}, kind: {} }}", core.debug(), kind.debug());
}

Entry::Entry(std::string url, std::filesystem::path file) : core{std::move(url), std::move(file)} {
    core.url.shrink_to_fit();
}

// The same URL gives the same path each time, and hashing keeps characters such as '/' or '?' out
// of the file name. The path is only computed here; no directory is created.
std::filesystem::path cached_file_path(std::string_view url) {
    std::filesystem::path base;
    if (auto local = platform::local_app_data()) {
        base = std::move(*local);
    } else {
        // The error_code overload reports failure without throwing, which lets the fixed fallback
        // below take over.
        std::error_code error;
        base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
    }
    return base / "windlass-cache" / json::sha1_hex(digest::sha1_of(url));
}

Entry Entry::new_cached(std::string url) {
    // Computed before the URL is moved into the entry; afterwards the string's contents could not
    // be relied on.
    auto file = cached_file_path(url);
    Entry entry(std::move(url), std::move(file));
    entry.use_cache = true;
    return entry;
}

EntryResult Entry::download(DownloadHandler& handler) const {
    auto client = http_client();
    // The core is copied because the entry is const and stays usable. The handler is not called on
    // this path.
    if (!client) return EntryError{core, std::move(client.error())};
    return download_single(*this, **client, handler);
}

std::string Entry::debug() const {
    std::string size_text = expected_size ? fmt::format("Some({})", *expected_size) : "None";
    return fmt::format(
        "Entry {{ core: {}, expected_size: {}, expected_sha1: {}, use_cache: {}, keep_open: {}, "
        "max_retries: {} }}",
        core.debug(), size_text, debug_optional_sha1(expected_sha1), use_cache, keep_open,
        max_retries);
}

BatchResult BatchResult::from_entry_error(EntryError error) {
    BatchResult result;
    result.entries.reserve(1);
    result.entries.emplace_back(std::move(error));
    // The position of the sole entry, so iter_errors() yields exactly this error.
    result.errors = {0};
    return result;
}

// Both vectors are public and can get out of step, so a bad position aborts with a message instead
// of reading out of bounds: with 3 entries, position 5 stops here. at_ itself is not checked, so
// the end iterator must not be dereferenced.
const EntryError& BatchResult::ErrorIterator::operator*() const {
    std::size_t position = result_->errors[at_];
    if (position >= result_->entries.size()) {
        std::fprintf(stderr, "windlass: batch error position %zu is past the %zu entries\n",
                     position, result_->entries.size());
        std::abort();
    }
    const auto* error = std::get_if<EntryError>(&result_->entries[position]);
    if (error == nullptr) {
        std::fprintf(stderr, "windlass: batch error position %zu holds a success\n", position);
        std::abort();
    }
    return *error;
}

std::string BatchResult::debug() const {
    std::string out = "BatchResult { entries: [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_result(entries[i]);
    }
    out += "], errors: [";
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(errors[i]);
    }
    out += "] }";
    return out;
}

// As with the other push methods, the reference lasts only until the next push, which may
// reallocate the vector, or until download() takes the entries. Set options such as expected_size
// through it right away.
Entry& Batch::push(std::string url, std::filesystem::path file) {
    return entries_.emplace_back(std::move(url), std::move(file));
}

Entry& Batch::push_cached(std::string_view url) {
    return entries_.emplace_back(Entry::new_cached(std::string(url)));
}

Entry& Batch::push(Entry entry) {
    return entries_.emplace_back(std::move(entry));
}

std::expected<BatchResult, InternalError> Batch::download(DownloadHandler& handler) {
    auto client = http_client();
    // This return has to come before the entries are moved out, so that a failed build leaves the
    // batch intact for another try.
    if (!client) return std::unexpected(std::move(client.error()));
    std::vector<Entry> entries = std::move(entries_);
    // A moved-from vector is only promised to be in a valid state; clearing it guarantees an empty
    // batch that can be filled again.
    entries_.clear();
    return download_batch(std::move(entries), **client, handler, kBatchConcurrency);
}

std::string Batch::debug() const {
    std::string out = "Batch { entries: [";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) out += ", ";
        out += entries_[i].debug();
    }
    out += "] }";
    return out;
}

}  // namespace windlass::download
