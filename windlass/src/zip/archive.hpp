#pragma once
// Reading zip archives (jars): the entries in archive order, each readable as a byte
// stream, and a safe extraction of one entry to a file.
//
// Stored and deflated entries go through libzip; entries compressed with zstd (method
// 93) are read raw and inflated here. Every entry's CRC-32 and size are checked when
// its end is read, no entry may exceed a size cap, declared or actual, and the entries
// of one archive together may not give more than a cap of their own, so that a hostile
// archive cannot fill the disk. An archive whose entries overlap (two names for one
// stored stream, or a stream running into the next entry) is refused when it is opened:
// its compressed bytes could otherwise be expanded once per name.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/stream.hpp"
#include "zip/error.hpp"

struct zip;
struct zip_file;

namespace windlass::zip {

// The cap on one entry's uncompressed size.
inline constexpr std::uint64_t kMaxEntrySize = 512ull << 20;
// The cap on the uncompressed bytes read from all entries of one archive together.
inline constexpr std::uint64_t kMaxArchiveSize = 2ull << 30;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodZstd = 93;

struct EntryInfo {
    std::string name;        // as stored
    std::uint64_t size = 0;  // declared uncompressed size
    std::uint64_t compressed_size = 0;
    std::uint16_t method = kMethodStored;
    std::uint32_t crc = 0;

    bool is_directory() const {
        return !name.empty() && (name.back() == '/' || name.back() == '\\');
    }
};

// One entry's uncompressed content, read in order. The end of the stream is reported
// only after the size and CRC-32 were found right; a mismatch, a corrupt stream or
// going over the entry's or the archive's cap is an error instead. The archive must
// outlive its readers.
class EntryReader final : public json::ByteStream {
  public:
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader() override;

    // Up to `size` bytes; 0 at the verified end.
    std::expected<std::size_t, ZipError> read_bytes(char* buffer, std::size_t size);
    // The same for the document readers; the error's text on failure (also kept in error()).
    std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override;
    const std::optional<ZipError>& error() const { return error_; }

  private:
    friend class Archive;
    struct State;
    explicit EntryReader(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    std::optional<ZipError> error_;
};

class Archive {
  public:
    // Opens a regular file as an archive; `total_limit` caps what its entries may give
    // in all, over every reader of this archive.
    static std::expected<Archive, ZipError> open(const std::filesystem::path& file,
                                                 std::uint64_t total_limit = kMaxArchiveSize);

    Archive(Archive&& other) noexcept;
    Archive& operator=(Archive&& other) noexcept;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive();

    // In the archive's order.
    const std::vector<EntryInfo>& entries() const { return entries_; }
    // The first entry of exactly this name.
    std::optional<std::size_t> find(std::string_view name) const;

    // A reader of the entry at `index`; refused when its declared size is over `max_size`
    // or over what is left of the archive's cap.
    std::expected<EntryReader, ZipError> open_entry(std::size_t index,
                                                    std::uint64_t max_size = kMaxEntrySize);
    // The whole content of the entry.
    std::expected<std::string, ZipError> read_entry(std::size_t index,
                                                    std::uint64_t max_size = kMaxEntrySize);
    // Writes the entry's content to `target` (its folder must exist) through a new file
    // beside it (exclusive create, no link followed) that then replaces it, so a failed
    // extraction leaves no partial file under the real name and nothing planted at a
    // name is ever written through.
    std::expected<void, ZipError> extract_to(std::size_t index, const std::filesystem::path& target,
                                             std::uint64_t max_size = kMaxEntrySize);
    // The same from a reader already opened.
    static std::expected<void, ZipError> write_to(EntryReader& reader,
                                                  const std::filesystem::path& target);

    // The open file behind the archive and the archive's count of bytes given; it
    // stays at one address while the archive is moved.
    struct Backing;

  private:
    struct Directory;
    struct Extent;

    Archive() = default;
    std::expected<void, ZipError> check_layout();
    std::expected<Directory, ZipError> read_end_record(std::uint64_t offset, const char* bytes);
    std::expected<std::vector<Extent>, ZipError> read_extents(const Directory& directory);

    std::unique_ptr<Backing> backing_;
    ::zip* zip_ = nullptr;
    std::vector<EntryInfo> entries_;
};

// Whether an entry name stays below the folder it is extracted to: split on "/" and
// "\", it is not absolute, has no drive, no ':', no reserved device name and no "..".
// A trailing separator (a directory entry) is allowed.
bool is_safe_entry_name(std::string_view name);

// The last component of the name (after the last "/" or "\").
std::string_view entry_leaf_name(std::string_view name);

// `root` joined with the entry's name components; UnsafeName when the name is not safe
// or names no file (empty, a directory entry).
std::expected<std::filesystem::path, ZipError> entry_target(const std::filesystem::path& root,
                                                            std::string_view name);

// Extracts the entry under `root` at the place its name gives, creating the folders
// between; refuses unsafe names.
std::expected<std::filesystem::path, ZipError> extract_under(
    Archive& archive, std::size_t index, const std::filesystem::path& root,
    std::uint64_t max_size = kMaxEntrySize);

}  // namespace windlass::zip
