#pragma once
// What to download (entries, batches) and what came of it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "download/error.hpp"
#include "download/handler.hpp"
#include "json/sha1_hex.hpp"
#include "platform/file.hpp"

namespace windlass::download {

struct EntryCore {
    std::string url;
    std::filesystem::path file;

    std::string debug() const;
};

struct EntrySuccessInner {
    std::uint32_t size = 0;
    json::Sha1Digest sha1{};
    // The downloaded (or cached) file at offset 0, when the entry asked to keep it open.
    std::optional<platform::File> handle;

    std::string debug() const;
};

struct EntrySuccess {
    EntryCore core;
    EntrySuccessInner inner;

    std::string debug() const;
};

struct EntryError {
    EntryCore core;
    EntryErrorKind kind;

    std::string debug() const;
};

using EntryResult = std::variant<EntrySuccess, EntryError>;

class Entry {
  public:
    Entry(std::string url, std::filesystem::path file);
    // A file of the shared download cache named after the URL; use_cache on.
    static Entry new_cached(std::string url);

    // Downloads this entry alone on the calling thread; the entry is left as it is.
    EntryResult download(DownloadHandler& handler) const;

    std::string debug() const;

    EntryCore core;
    std::optional<std::uint32_t> expected_size;
    std::optional<json::Sha1Digest> expected_sha1;
    // Revalidate a previous copy through the side file (<file>.cache) and keep one.
    bool use_cache = false;
    // Give back the file open (read and write) at offset 0.
    bool keep_open = false;
    // Restarts after a broken body.
    std::uint8_t max_retries = 2;
};

// Where new_cached puts the file of `url`.
std::filesystem::path cached_file_path(std::string_view url);

class BatchResult {
  public:
    static BatchResult from_entry_error(EntryError error);

    // Each failed entry, in batch order.
    class ErrorIterator {
      public:
        using value_type = EntryError;
        using difference_type = std::ptrdiff_t;
        ErrorIterator() = default;
        ErrorIterator(const BatchResult* result, std::size_t at) : result_(result), at_(at) {}
        const EntryError& operator*() const;
        ErrorIterator& operator++() {
            ++at_;
            return *this;
        }
        ErrorIterator operator++(int) {
            auto copy = *this;
            ++at_;
            return copy;
        }
        friend bool operator==(const ErrorIterator&, const ErrorIterator&) = default;

      private:
        const BatchResult* result_ = nullptr;
        std::size_t at_ = 0;
    };
    struct ErrorRange {
        ErrorIterator first, last;
        ErrorIterator begin() const { return first; }
        ErrorIterator end() const { return last; }
    };
    ErrorRange iter_errors() const {
        return {ErrorIterator(this, 0), ErrorIterator(this, errors.size())};
    }

    std::string debug() const;

    // In batch order.
    std::vector<EntryResult> entries;
    // Positions of the failed entries, ascending.
    std::vector<std::size_t> errors;
};

class Batch {
  public:
    Batch() = default;

    Entry& push(std::string url, std::filesystem::path file);
    Entry& push_cached(std::string_view url);
    Entry& push(Entry entry);
    std::size_t len() const { return entries_.size(); }
    std::vector<Entry>& entries() { return entries_; }
    const std::vector<Entry>& entries() const { return entries_; }

    // Downloads every entry, 40 at a time, on the calling thread. The entries are taken out
    // (the batch is left empty) unless the HTTP client cannot be built.
    std::expected<BatchResult, InternalError> download(DownloadHandler& handler);

    std::string debug() const;

  private:
    std::vector<Entry> entries_;
};

}  // namespace windlass::download
