/*
 * Opens a zip archive through libzip over a file it reads itself, checks where the entries lie,
 * and hands out entry bytes as a stream, a string or a file on disk. Archive::open fills the entry
 * list from libzip, then reads the central directory a second time and compares the two before an
 * Archive is returned. Each EntryReader keeps a raw pointer to the archive's Backing, whose count
 * of bytes given is shared by all readers of that archive, so a reader must not outlive its
 * Archive. An entry's size and CRC-32 are confirmed when a read returns 0, so bytes handed out
 * earlier are still provisional.
 */
#include "zip/archive.hpp"

#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "base/path_rules.hpp"
#include "platform/file.hpp"
#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

namespace windlass::zip {

namespace fs = std::filesystem;

std::string ZipError::debug() const {
    // Indexed by the numeric value of kind, so the order of these names has to follow the
    // enumerators, and a new kind needs a name here as well.
    static constexpr std::array<std::string_view, 8> names = {
        "Open", "Read", "Corrupt", "Unsupported", "TooLarge", "UnsafeName", "Io", "Write"};
    return fmt::format("ZipError {{ kind: {}, message: {:?} }}", names[static_cast<int>(kind)],
                       message);
}

namespace {

// Leaves the system error code empty; failures that come from the system build their ZipError
// directly so that the code is kept.
ZipError error_of(ZipError::Kind kind, std::string message) {
    return ZipError{kind, std::move(message), {}};
}

// The text belongs to the error object, so it is copied into a string here, before a caller
// finishes that object with zip_error_fini.
std::string libzip_text(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::string archive_text(::zip* archive) {
    return libzip_text(zip_get_error(archive));
}

ZipError too_large(std::string_view name, std::uint64_t limit) {
    return error_of(ZipError::Kind::TooLarge,
                    fmt::format("entry {:?} is larger than {} bytes", name, limit));
}

// Unlike too_large, the limit named here covers all reads from one archive together, so a small
// entry can be refused because of what was read before it.
ZipError too_large_in_all(std::string_view name, std::uint64_t limit) {
    return error_of(ZipError::Kind::TooLarge,
                    fmt::format("entry {:?}: the archive's entries give more than {} bytes in all",
                                name, limit));
}

// libzip answers "No such file" for an archive it cannot make sense of (a size or offset
// of 0xFFFFFFFF without the zip64 field that should hold it); the file itself is open.
constexpr std::string_view kNotAnArchive = "not a valid zip archive";

}  // namespace

// -- the file behind an archive ----------------------------------------------------------

struct Archive::Backing {
    // The offsets in this struct are of two kinds: position belongs to libzip's stream, while
    // file_position mirrors the system's file offset. The layout check reads through the same file
    // and moves the second without disturbing the first.
    platform::File file;
    std::uint64_t length = 0;
    // Where libzip reads next, and where the file's own offset stands.
    std::uint64_t position = 0;
    std::uint64_t file_position = 0;
    zip_error_t error{};
    // The system's error behind a failed read, for a text libzip cannot give.
    std::error_code io_error;

    // Archive::open replaces this default with its caller's limit. total_given counts decompressed
    // bytes and never goes down, so reading one entry twice counts it twice.
    std::uint64_t total_limit = kMaxArchiveSize;
    std::uint64_t total_given = 0;

    Backing() { zip_error_init(&error); }
    ~Backing() { zip_error_fini(&error); }
    // libzip holds this object's address as the callback's user pointer, so it must stay where it
    // is; Archive keeps it on the heap and moves just the owning pointer.
    Backing(const Backing&) = delete;
    Backing& operator=(const Backing&) = delete;

    // Up to `size` bytes at `offset`; fewer only at the end of the file.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, void* data,
                                                        std::size_t size) {
        if (offset >= length) return std::size_t{0};
        // With offset below length the subtraction cannot wrap. For a 100-byte file, a request for
        // 50 bytes at offset 80 becomes 20.
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
        // Consecutive reads skip the seek. This relies on file_position being brought up to date
        // after each piece read below, even when a later piece fails.
        if (file_position != offset) {
            auto moved = file.seek(offset);
            if (!moved) return std::unexpected(moved.error());
            file_position = offset;
        }
        std::size_t done = 0;
        while (done < size) {
            auto got = file.read(static_cast<char*>(data) + done, size - done);
            if (!got) return std::unexpected(got.error());
            // The file gives no more although length promised it, as when it was shortened after
            // opening; the caller gets the smaller count.
            if (*got == 0) break;
            done += *got;
            file_position += *got;
        }
        return done;
    }

    // Exactly `size` bytes at `offset`, for the layout check.
    std::expected<void, ZipError> read_exact(std::uint64_t offset, void* data, std::size_t size) {
        auto got = read_at(offset, data, size);
        if (!got)
            return std::unexpected(
                ZipError{ZipError::Kind::Read, got.error().message(), got.error()});
        // A short read counts as a malformed archive (kind Open), not as a read failure.
        // check_layout depends on that difference: it goes on to another end record after Open and
        // gives up on other kinds.
        if (*got != size)
            return std::unexpected(error_of(ZipError::Kind::Open, std::string(kNotAnArchive)));
        return {};
    }

    static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<Backing*>(user)->command(data, len, cmd);
    }

    // Answers libzip's requests on its data source. A failing command stores its reason in error
    // and returns -1; libzip then fetches the reason with ZIP_SOURCE_ERROR. The meaning of data
    // and len depends on the command: a buffer to fill for a read, an argument block for a seek.
    zip_int64_t command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                position = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                auto got = read_at(position, data, static_cast<std::size_t>(len));
                if (!got) {
                    // Kept beside libzip's own error so that Archive::open and read_failure can
                    // report the system's message. It is not cleared afterwards, so both look at
                    // it just when libzip's code is ZIP_ER_READ.
                    io_error = got.error();
                    zip_error_set(&error, ZIP_ER_READ, 0);
                    return -1;
                }
                position += *got;
                return static_cast<zip_int64_t>(*got);
            }
            case ZIP_SOURCE_CLOSE:
            // Nothing is released here because the Archive owns the Backing and discards the
            // libzip handle first.
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                // Checks that len has room for a zip_stat_t and sets error itself when it does
                // not.
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error);
                if (stat == nullptr) return -1;
                zip_stat_init(stat);
                stat->size = length;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, len);
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t at =
                    zip_source_seek_compute_offset(position, length, data, len, &error);
                if (at < 0) return -1;
                position = static_cast<std::uint64_t>(at);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(position);
            case ZIP_SOURCE_SUPPORTS:
                // The list ends with -1. It names no writing command, which fits the ZIP_RDONLY
                // open; a command added to the switch has to be listed here too.
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

// -- entry reader ------------------------------------------------------------------------

struct EntryReader::State {
    // A copy of the archive's record of the entry; its size and CRC-32 are what the decompressed
    // bytes are held to at the end.
    EntryInfo info;
    std::uint64_t max_size = kMaxEntrySize;
    Archive::Backing* archive = nullptr;
    zip_file_t* file = nullptr;
    // zstd entries: the raw stream and the decoder.
    ZSTD_DStream* zstd = nullptr;
    // The buffer that `in` points into, so a State cannot be copied or moved once reading has
    // begun; EntryReader holds it by unique_ptr.
    std::array<char, 8192> input{};
    ZSTD_inBuffer in{nullptr, 0, 0};
    // Compressed bytes not yet fetched from libzip. frame_done tells whether the decoder stopped
    // exactly at the end of a frame, which is the one place where the input may run out.
    std::uint64_t raw_left = 0;
    bool frame_done = false;

    std::uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool finished = false;

    // Also cleans up after an open_entry that fails halfway, so either pointer may still be null.
    ~State() {
        if (zstd != nullptr) ZSTD_freeDStream(zstd);
        if (file != nullptr) zip_fclose(file);
    }

    // libzip's text for a failed read, or the system's when the file itself failed.
    std::string read_failure() const {
        zip_error_t* error = zip_file_get_error(file);
        if (zip_error_code_zip(error) == ZIP_ER_READ && archive->io_error) {
            return archive->io_error.message();
        }
        return libzip_text(error);
    }

    ZipError corrupt(std::string_view what) const {
        return error_of(ZipError::Kind::Corrupt, fmt::format("entry {:?}: {}", info.name, what));
    }

    // Stored and deflated entries: libzip decompresses them. Damage that libzip finds in the data
    // is reported as Corrupt, other failures as Read; 0 means the end of the entry.
    std::expected<std::size_t, ZipError> read_plain(char* buffer, std::size_t size) {
        const zip_int64_t got = zip_fread(file, buffer, size);
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            const auto kind =
                code == ZIP_ER_CRC || code == ZIP_ER_INCONS || code == ZIP_ER_COMPRESSED_DATA
                    ? ZipError::Kind::Corrupt
                    : ZipError::Kind::Read;
            return std::unexpected(
                error_of(kind, fmt::format("entry {:?}: {}", info.name, read_failure())));
        }
        return static_cast<std::size_t>(got);
    }

    // Fills the buffer from a zstd entry, whose compressed bytes libzip passes on untouched. It
    // loops until there is at least one byte of output, because a result of 0 tells read() that
    // the entry has ended, while one decoder step may take in input and give nothing yet.
    std::expected<std::size_t, ZipError> read_zstd(char* buffer, std::size_t size) {
        ZSTD_outBuffer out{buffer, size, 0};
        while (out.pos == 0) {
            // Fetches more input once the last piece is used up. With raw_left at 10000 the first
            // fetch asks for 8192 bytes, and if it gets them the next asks for 1808.
            if (in.pos == in.size && raw_left > 0) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(raw_left, input.size()));
                const zip_int64_t got = zip_fread(file, input.data(), want);
                if (got < 0) {
                    return std::unexpected(
                        error_of(ZipError::Kind::Read,
                                 fmt::format("entry {:?}: {}", info.name, read_failure())));
                }
                if (got == 0) return std::unexpected(corrupt("compressed data ends early"));
                raw_left -= static_cast<std::uint64_t>(got);
                in = ZSTD_inBuffer{input.data(), static_cast<std::size_t>(got), 0};
            }
            // All input is used up. That is a proper end after a finished frame; otherwise the
            // stream was cut off. An entry with no compressed bytes at all fails here too, since
            // even empty content needs a frame.
            if (in.pos == in.size && raw_left == 0) {
                if (!frame_done) return std::unexpected(corrupt("zstd stream ends early"));
                return std::size_t{0};
            }
            const std::size_t hint = ZSTD_decompressStream(zstd, &out, &in);
            if (ZSTD_isError(hint)) {
                return std::unexpected(corrupt(ZSTD_getErrorName(hint)));
            }
            // The decoder returns 0 when a frame is fully decoded and flushed. Starting on another
            // frame makes this false again, so a second frame that is cut short is noticed as
            // well.
            frame_done = hint == 0;
            // A finished frame with input left: another frame follows, which zstd reads on.
        }
        return out.pos;
    }

    // Wraps both decoders with the checks common to them: the entry's limit, its declared size,
    // the archive's total and the CRC-32. A caller has to read on until 0 comes back with a
    // nonzero size, because the final size and checksum tests run at that point.
    std::expected<std::size_t, ZipError> read(char* buffer, std::size_t size) {
        // A request for no bytes must not reach the decoders: their 0 would be taken for the end
        // of the entry, and the size check would fail halfway through.
        if (finished || size == 0) return std::size_t{0};
        auto got = info.method == kMethodZstd ? read_zstd(buffer, size) : read_plain(buffer, size);
        if (!got) return got;
        if (*got == 0) {
            if (produced != info.size) return std::unexpected(corrupt("size does not match"));
            if (crc != info.crc) return std::unexpected(corrupt("CRC-32 does not match"));
            finished = true;
            return std::size_t{0};
        }
        produced += *got;
        // Checked after decoding, since the real output can exceed what the archive declares. The
        // chunk that crosses a limit is already in the caller's buffer, but the error replaces its
        // count, so it is not to be used.
        if (produced > max_size) return std::unexpected(too_large(info.name, max_size));
        if (produced > info.size) return std::unexpected(corrupt("larger than its declared size"));
        // Added before the comparison, so total_given can end up above total_limit; open_entry
        // allows for that when it works out what is left.
        archive->total_given += *got;
        if (archive->total_given > archive->total_limit) {
            return std::unexpected(too_large_in_all(info.name, archive->total_limit));
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(*got));
        return got;
    }
};

EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
// Defined here, where State is complete, because destroying the unique_ptr needs the full type.
EntryReader::~EntryReader() = default;

std::expected<std::size_t, ZipError> EntryReader::read_bytes(char* buffer, std::size_t size) {
    // The first error sticks: later calls return it again and do not touch the decoder, whose
    // state after a failure is of no use.
    if (error_) return std::unexpected(*error_);
    auto got = state_->read(buffer, size);
    if (!got) error_ = got.error();
    return got;
}

std::expected<std::size_t, std::string> EntryReader::read(char* buffer, std::size_t size) {
    auto got = read_bytes(buffer, size);
    if (!got) return std::unexpected(got.error().message);
    return *got;
}

// -- archive -----------------------------------------------------------------------------

namespace {

// Zip numbers are little-endian and may lie at any address, so they are put together byte by byte.
// The bytes 2D 01 give 0x012D, which is 301.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// The first extra field of this id, when the fields before it are whole.
std::optional<std::string_view> extra_field(std::string_view extra, std::uint16_t id) {
    // Each field is a 2-byte id, a 2-byte size and that many bytes of data. A field with 5 bytes
    // of data takes 9 in all, so the next one starts 9 bytes further on. A field that runs past
    // the end stops the search, and what follows it is not looked at.
    const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data());
    for (std::size_t k = 0; k + 4 <= extra.size();) {
        const std::size_t size = le16(bytes + k + 2);
        if (k + 4 + size > extra.size()) break;
        if (le16(bytes + k) == id) return extra.substr(k + 4, size);
        k += 4 + size;
    }
    return std::nullopt;
}

// The name libzip gives, ZIP_FL_ENC_RAW or not, in place of a record's raw name: that of
// the record's first Info-ZIP Unicode Path field (0x7075) when it is of version 1 and holds
// the raw name's CRC-32. libzip keeps the raw name all the same when this one is empty or
// not UTF-8, so the raw name is taken as well.
std::optional<std::string_view> unicode_path_name(std::string_view raw_name,
                                                  std::string_view extra) {
    const auto field = extra_field(extra, 0x7075);
    // The field starts with a version byte and a 4-byte CRC-32, so the name begins at byte 5 and
    // is empty when the field is exactly 5 bytes long.
    if (!field || field->size() < 5 || (*field)[0] != 1) return std::nullopt;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(raw_name.data()),
                            static_cast<uInt>(raw_name.size()));
    // A differing CRC-32 means that the raw name was changed after the field was written, so the
    // field no longer speaks for this entry.
    if (le32(reinterpret_cast<const unsigned char*>(field->data() + 1)) != crc) return std::nullopt;
    return field->substr(5);
}

// The kind Open has a second role in the layout check: it marks a candidate end record as
// unsuitable, so that an earlier one may be tried.
ZipError not_an_archive(std::string_view detail = {}) {
    return error_of(ZipError::Kind::Open, detail.empty()
                                              ? std::string(kNotAnArchive)
                                              : fmt::format("{}: {}", kNotAnArchive, detail));
}

}  // namespace

// Fills the Archive step by step and returns it after the layout check has passed. On an early
// return the local Archive's destructor discards the libzip handle if there is one by then.
std::expected<Archive, ZipError> Archive::open(const fs::path& file, std::uint64_t total_limit) {
    Archive archive;
    archive.backing_ = std::make_unique<Backing>();
    Backing& backing = *archive.backing_;
    backing.total_limit = total_limit;
    {
        auto opened = platform::open_regular_file(file);
        if (!opened) {
            // The caller names the file.
            return std::unexpected(
                ZipError{ZipError::Kind::Io, opened.error().message(), opened.error()});
        }
        backing.file = std::move(*opened);
        auto length = backing.file.seek_end();
        if (!length) {
            return std::unexpected(
                ZipError{ZipError::Kind::Read, length.error().message(), length.error()});
        }
        backing.length = *length;
        // seek_end left the file's offset at the end; recording that makes the first read at
        // another offset seek.
        backing.file_position = *length;
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Backing::callback, &backing, &error);
    if (source == nullptr) {
        std::string text = libzip_text(&error);
        zip_error_fini(&error);
        return std::unexpected(error_of(ZipError::Kind::Open, std::move(text)));
    }
    // No ZIP_CHECKCONS: it refuses every archive that repeats a name, which real jars do.
    // What matters of it, where each entry's bytes lie, is checked below.
    archive.zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive.zip_ == nullptr) {
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive, so it is freed in this branch alone.
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        ZipError failure;
        if (code == ZIP_ER_READ && backing.io_error) {
            failure = ZipError{ZipError::Kind::Read, backing.io_error.message(), backing.io_error};
        } else if (code == ZIP_ER_NOENT) {
            failure = not_an_archive();
        } else {
            failure = error_of(ZipError::Kind::Open, libzip_text(&error));
        }
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.zip_, 0);
    // The count is signed and negative on failure; it is raised to 0 here so that the cast does
    // not ask for an enormous reservation.
    archive.entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.zip_, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            return std::unexpected(error_of(ZipError::Kind::Read, archive_text(archive.zip_)));
        }
        EntryInfo info;
        // stat.name points into libzip's memory and is copied; an entry without a name keeps an
        // empty one.
        if (stat.valid & ZIP_STAT_NAME) info.name = stat.name;
        info.size = stat.size;
        info.compressed_size = stat.comp_size;
        info.method = static_cast<std::uint16_t>(stat.comp_method);
        info.crc = stat.crc;
        archive.entries_.push_back(std::move(info));
    }
    // Has to come after the loop, because it compares the directory in the file with entries_.
    if (auto checked = archive.check_layout(); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return archive;
}

// Where an end record says the central directory lies.
struct Archive::Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Where one entry lies in the file, from its local header to the end of its data.
struct Archive::Extent {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::size_t index = 0;
};

// Sizes of the fixed parts of the zip records; names, extra fields and comments follow some of
// them and are added where they are read.
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kLocator = 20;
constexpr std::size_t kEnd64Record = 56;
constexpr std::size_t kCentralRecord = 46;
constexpr std::size_t kLocalRecord = 30;

// The central directory read again here, for what libzip does not tell: where each
// entry's local header lies. The end record chosen is the last one in the file whose
// directory describes libzip's entries (the same names, as libzip reads them, and sizes,
// in the same order); then no two entries may share bytes of the file. One record is held
// at a time.
std::expected<void, ZipError> Archive::check_layout() {
    Backing& backing = *backing_;
    const std::size_t tail_size =
        static_cast<std::size_t>(std::min<std::uint64_t>(backing.length, 0xFFFF + kEndRecord));
    std::string tail(tail_size, '\0');
    const std::uint64_t tail_start = backing.length - tail_size;
    if (auto read = backing.read_exact(tail_start, tail.data(), tail.size()); !read) return read;

    std::optional<ZipError> first_failure;
    // Runs backwards from the last place where a whole record fits, so read_end_record can rely on
    // 22 bytes. With a tail of 1000 bytes, i goes from 978 down to 0; with fewer than 22 the loop
    // does not run and the file is refused.
    for (std::size_t i = tail.size() >= kEndRecord ? tail.size() - kEndRecord + 1 : 0; i-- > 0;) {
        if (tail.compare(i, 4, "PK\x05\x06") != 0) continue;
        auto directory = read_end_record(tail_start + i, tail.data() + i);
        auto extents = directory ? read_extents(*directory)
                                 : std::expected<std::vector<Extent>, ZipError>(
                                       std::unexpected(std::move(directory.error())));
        if (!extents) {
            // A file that cannot be read ends the search. A record that merely does not fit is
            // passed over, since its signature may be chance bytes in a comment; the failure kept
            // is that of the first one tried, the nearest to the end of the file.
            if (extents.error().kind != ZipError::Kind::Open)
                return std::unexpected(extents.error());
            if (!first_failure) first_failure = std::move(extents.error());
            continue;
        }
        std::sort(extents->begin(), extents->end(),
                  [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
        // After sorting by start, comparing neighbours is enough: if each entry starts at or after
        // the end of the one before, no two can overlap. Extents 0 to 100 and 100 to 180 pass,
        // while a second one starting at 99 fails. An overlap is final, and no earlier end record
        // is tried.
        for (std::size_t k = 1; k < extents->size(); ++k) {
            const Extent& before = (*extents)[k - 1];
            const Extent& after = (*extents)[k];
            if (after.begin < before.end) {
                return std::unexpected(not_an_archive(fmt::format("entries {:?} and {:?} overlap",
                                                                  entries_[before.index].name,
                                                                  entries_[after.index].name)));
            }
        }
        return {};
    }
    return std::unexpected(first_failure ? std::move(*first_failure) : not_an_archive());
}

// `bytes` must hold a whole 22-byte end record, which lies at `offset` in the file. When a zip64
// locator stands right before it, all three values come from the zip64 record instead.
std::expected<Archive::Directory, ZipError> Archive::read_end_record(std::uint64_t offset,
                                                                     const char* bytes) {
    const auto* record = reinterpret_cast<const unsigned char*>(bytes);
    // The record stores the size (at 12) before the offset (at 16), whereas Directory takes the
    // offset first, hence the crossed order.
    Directory directory{le16(record + 10), le32(record + 16), le32(record + 12)};
    // The directory has to end at or before this point: the end record itself, or the zip64 end
    // record when there is one.
    std::uint64_t limit = offset;
    if (offset >= kLocator) {
        unsigned char locator[kLocator];
        if (auto read = backing_->read_exact(offset - kLocator, locator, kLocator); !read) {
            return std::unexpected(std::move(read.error()));
        }
        if (std::memcmp(locator, "PK\x06\x07", 4) == 0) {
            const std::uint64_t at = le64(locator + 8);
            // The 56-byte record must fit in front of the locator. With the end record at 1000 the
            // locator is at 980, so the zip64 record may start at 924 at the latest.
            if (at > offset - kLocator || offset - kLocator - at < kEnd64Record) {
                return std::unexpected(not_an_archive("zip64 end record out of place"));
            }
            unsigned char record64[kEnd64Record];
            if (auto read = backing_->read_exact(at, record64, kEnd64Record); !read) {
                return std::unexpected(std::move(read.error()));
            }
            if (std::memcmp(record64, "PK\x06\x06", 4) != 0) {
                return std::unexpected(not_an_archive("zip64 end record missing"));
            }
            directory = Directory{le64(record64 + 32), le64(record64 + 48), le64(record64 + 40)};
            limit = at;
        }
    }
    // Written as a subtraction because offset plus size could wrap with 64-bit values from the
    // file. With a limit of 924 and an offset of 800, a size of 124 passes and 125 does not.
    if (directory.offset > limit || limit - directory.offset < directory.size) {
        return std::unexpected(not_an_archive("central directory out of place"));
    }
    return directory;
}

// Walks the central directory in step with entries_ and returns one extent per entry, in directory
// order. Apart from failed reads its errors are of kind Open, so check_layout can move on to
// another end record.
std::expected<std::vector<Archive::Extent>, ZipError> Archive::read_extents(
    const Directory& directory) {
    if (directory.entries != entries_.size()) {
        return std::unexpected(not_an_archive("central directory out of place"));
    }
    Backing& backing = *backing_;
    std::vector<Extent> extents;
    extents.reserve(entries_.size());
    std::uint64_t offset = directory.offset;
    const std::uint64_t end = directory.offset + directory.size;
    std::string variable;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const EntryInfo& info = entries_[i];
        unsigned char record[kCentralRecord];
        // offset never passes end, since each record is checked to fit before offset moves over
        // it, so this difference cannot wrap.
        if (end - offset < kCentralRecord) {
            return std::unexpected(not_an_archive("central directory ends early"));
        }
        if (auto read = backing.read_exact(offset, record, kCentralRecord); !read) {
            return std::unexpected(std::move(read.error()));
        }
        const std::size_t name_length = le16(record + 28);
        const std::size_t extra_length = le16(record + 30);
        // The entry's comment counts towards the step to the next record, but just the name and
        // the extra fields are read.
        const std::uint64_t record_size =
            kCentralRecord + name_length + extra_length + le16(record + 32);
        if (std::memcmp(record, "PK\x01\x02", 4) != 0 || end - offset < record_size) {
            return std::unexpected(not_an_archive("central directory ends early"));
        }
        variable.resize(name_length + extra_length);
        if (auto read =
                backing.read_exact(offset + kCentralRecord, variable.data(), variable.size());
            !read) {
            return std::unexpected(std::move(read.error()));
        }
        offset += record_size;

        std::uint64_t size = le32(record + 24);
        std::uint64_t compressed = le32(record + 20);
        std::uint64_t local = le32(record + 42);
        const std::string_view raw_name(variable.data(), name_length);
        const std::string_view extra(variable.data() + name_length, extra_length);
        // The zip64 field holds, in this order, each of the three that is 0xFFFFFFFF.
        if (const auto zip64 = extra_field(extra, 0x0001)) {
            const auto* field = reinterpret_cast<const unsigned char*>(zip64->data());
            std::size_t left = zip64->size();
            // If size and local are 0xFFFFFFFF but compressed is not, the first 8 bytes of the
            // field are the size and the next 8 the local offset. A value that the field is too
            // short for stays 0xFFFFFFFF and goes through the checks below as it is.
            for (std::uint64_t* value : {&size, &compressed, &local}) {
                if (*value != 0xFFFFFFFF || left < 8) continue;
                *value = le64(field);
                field += 8;
                left -= 8;
            }
        }

        // libzip's name ends at its first zero byte, so a raw name with a zero byte inside it does
        // not match here.
        const char* given = zip_get_name(zip_, i, ZIP_FL_ENC_RAW);
        const bool same_name =
            given != nullptr && (given == raw_name || given == unicode_path_name(raw_name, extra));
        if (!same_name || size != info.size || compressed != info.compressed_size) {
            return std::unexpected(not_an_archive(
                fmt::format("entry {:?} is not the one the central directory names", info.name)));
        }

        unsigned char header[kLocalRecord];
        // The local header has to lie wholly before the central directory. This also keeps the sum
        // below small enough not to wrap.
        if (local > directory.offset || directory.offset - local < kLocalRecord) {
            return std::unexpected(
                not_an_archive(fmt::format("entry {:?} lies outside the data", info.name)));
        }
        if (auto read = backing.read_exact(local, header, kLocalRecord); !read) {
            return std::unexpected(std::move(read.error()));
        }
        // The lengths come from the local header because its extra fields may differ from those in
        // the central record. A header at 100 with an 8-byte name and no extra field puts the data
        // at 138; with 50 compressed bytes the extent is 100 to 188.
        const std::uint64_t data = local + kLocalRecord + le16(header + 26) +
                                   static_cast<std::uint64_t>(le16(header + 28));
        if (std::memcmp(header, "PK\x03\x04", 4) != 0 || data > directory.offset ||
            directory.offset - data < compressed) {
            return std::unexpected(
                not_an_archive(fmt::format("entry {:?} lies outside the data", info.name)));
        }
        extents.push_back(Extent{local, data + compressed, i});
    }
    return extents;
}

// The Backing keeps its heap address, so the libzip callback and open readers still point at the
// right object. The source's handle becomes null so that it is not discarded twice.
Archive::Archive(Archive&& other) noexcept
    : backing_(std::move(other.backing_)),
      zip_(std::exchange(other.zip_, nullptr)),
      entries_(std::move(other.entries_)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
    if (this != &other) {
        // The old handle goes before the old Backing is replaced, because discarding it still
        // calls back into that Backing.
        if (zip_ != nullptr) zip_discard(zip_);
        zip_ = std::exchange(other.zip_, nullptr);
        backing_ = std::move(other.backing_);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

Archive::~Archive() {
    // Runs before the members are destroyed, so the Backing is still there for libzip's closing
    // calls. Discarding writes nothing to the file.
    if (zip_ != nullptr) zip_discard(zip_);
}

// Compares exact bytes, case included. An archive may repeat a name, and then the first entry in
// directory order is found.
std::optional<std::size_t> Archive::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) return i;
    }
    return std::nullopt;
}

// Refuses an entry by its declared size before any decoding; the reader then holds the real output
// to the same limits. The space left in the total is not reserved, so several open readers may
// each pass here and still reach the total while reading.
std::expected<EntryReader, ZipError> Archive::open_entry(std::size_t index,
                                                         std::uint64_t max_size) {
    if (index >= entries_.size()) {
        return std::unexpected(error_of(ZipError::Kind::Read, "no such entry"));
    }
    const EntryInfo& info = entries_[index];
    if (info.size > max_size) return std::unexpected(too_large(info.name, max_size));
    if (info.size >
        backing_->total_limit - std::min(backing_->total_limit, backing_->total_given)) {
        return std::unexpected(too_large_in_all(info.name, backing_->total_limit));
    }

    auto state = std::make_unique<EntryReader::State>();
    state->info = info;
    state->max_size = max_size;
    state->archive = backing_.get();
    zip_flags_t flags = 0;
    if (info.method == kMethodZstd) {
        // Makes libzip deliver the stored bytes as they are, so decompression and the CRC-32 check
        // for zstd rest entirely with State.
        flags = ZIP_FL_COMPRESSED;
    } else if (info.method != kMethodStored && info.method != kMethodDeflate) {
        return std::unexpected(
            error_of(ZipError::Kind::Unsupported,
                     fmt::format("entry {:?}: compression method {} is not supported", info.name,
                                 info.method)));
    }
    state->file = zip_fopen_index(zip_, index, flags);
    if (state->file == nullptr) {
        const bool unreadable = zip_error_code_zip(zip_get_error(zip_)) == ZIP_ER_NOENT;
        return std::unexpected(
            error_of(ZipError::Kind::Read,
                     fmt::format("entry {:?}: {}", info.name,
                                 unreadable ? std::string(kNotAnArchive) : archive_text(zip_))));
    }
    if (info.method == kMethodZstd) {
        state->zstd = ZSTD_createDStream();
        if (state->zstd == nullptr) {
            return std::unexpected(error_of(ZipError::Kind::Read, "cannot create a zstd decoder"));
        }
        state->raw_left = info.compressed_size;
    }
    return EntryReader(std::move(state));
}

std::expected<std::string, ZipError> Archive::read_entry(std::size_t index,
                                                         std::uint64_t max_size) {
    auto reader = open_entry(index, max_size);
    if (!reader) return std::unexpected(reader.error());
    std::string out;
    // The declared size is no more than max_size here, because open_entry has refused larger ones,
    // so the reservation is bounded by the caller's limit.
    out.reserve(static_cast<std::size_t>(entries_[index].size));
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = reader->read_bytes(buffer.data(), buffer.size());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        out.append(buffer.data(), *got);
    }
    return out;
}

std::expected<void, ZipError> Archive::extract_to(std::size_t index, const fs::path& target,
                                                  std::uint64_t max_size) {
    auto reader = open_entry(index, max_size);
    if (!reader) return std::unexpected(reader.error());
    return write_to(*reader, target);
}

// Writes to a replacement file and commits it after read_bytes has returned 0, that is, after the
// size and CRC-32 checks. A failure before that returns without a commit.
std::expected<void, ZipError> Archive::write_to(EntryReader& reader, const fs::path& target) {
    auto io_error = [&](std::error_code code, const fs::path& path,
                        ZipError::Kind kind = ZipError::Kind::Io) {
        return ZipError{kind, fmt::format("{}: {}", platform::path_text(path), code.message()),
                        code};
    };
    auto replacement = platform::FileReplacement::begin(target, ".part");
    if (!replacement) return std::unexpected(io_error(replacement.error(), target));
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = reader.read_bytes(buffer.data(), buffer.size());
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        if (auto written = replacement->file().write_all(buffer.data(), *got); !written) {
            return std::unexpected(
                io_error(written.error(), replacement->path(), ZipError::Kind::Write));
        }
    }
    if (std::error_code code = replacement->commit()) {
        return std::unexpected(io_error(code, target));
    }
    return {};
}

// -- names -------------------------------------------------------------------------------

bool is_safe_entry_name(std::string_view name) {
    if (name.empty()) return false;
    // One trailing separator marks a directory entry and is dropped before the check, so directory
    // names can pass here; entry_target refuses them separately.
    if (name.back() == '/' || name.back() == '\\') name.remove_suffix(1);
    return base::is_plain_relative_path(name);
}

std::string_view entry_leaf_name(std::string_view name) {
    // Both separators count, whatever the system. "lib/x.jar" gives "x.jar", and a name ending in
    // a separator gives an empty result.
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::expected<fs::path, ZipError> entry_target(const fs::path& root, std::string_view name) {
    // The order matters: an empty name fails the first test, so back() is not called on it.
    if (!is_safe_entry_name(name) || name.back() == '/' || name.back() == '\\') {
        return std::unexpected(
            error_of(ZipError::Kind::UnsafeName, fmt::format("unsafe entry name {:?}", name)));
    }
    fs::path target = root;
    std::size_t start = 0;
    bool any = false;
    // For "lib/x.jar", start goes 0, 4, 10: the parts are "lib" and "x.jar", and 10 is past the
    // length of 9, which ends the loop. Empty and "." parts add nothing to the path.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            // Going through u8string makes the path take the bytes as UTF-8 instead of the
            // system's narrow encoding.
            target /= fs::path(std::u8string(part.begin(), part.end()));
            any = true;
        }
        start = end + 1;
    }
    if (!any) {
        return std::unexpected(error_of(ZipError::Kind::UnsafeName,
                                        fmt::format("entry name {:?} names no file", name)));
    }
    return target;
}

// Puts the entry at its own name below root, creating the directories in between, and returns the
// path written. Directories created here stay when the extraction then fails.
std::expected<fs::path, ZipError> extract_under(Archive& archive, std::size_t index,
                                                const fs::path& root, std::uint64_t max_size) {
    // Checked here as well as in open_entry, because the name is looked up by index before the
    // entry is opened.
    if (index >= archive.entries().size()) {
        return std::unexpected(error_of(ZipError::Kind::Read, "no such entry"));
    }
    auto target = entry_target(root, archive.entries()[index].name);
    if (!target) return std::unexpected(target.error());
    std::error_code code;
    fs::create_directories(target->parent_path(), code);
    if (code) {
        return std::unexpected(ZipError{
            ZipError::Kind::Io,
            fmt::format("{}: {}", platform::path_text(target->parent_path()), code.message()),
            code});
    }
    if (auto done = archive.extract_to(index, *target, max_size); !done) {
        return std::unexpected(done.error());
    }
    return target;
}

}  // namespace windlass::zip
