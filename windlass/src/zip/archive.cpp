/*
 * Lists and unpacks zip entries through libzip, decoding zstd itself. Archive::open copies the
 * entries' metadata into a vector; open_entry turns an index into an EntryReader, which read_entry
 * and extract_to drain chunk by chunk until it returns 0. Decoded bytes pass through
 * EntryReader::State::read, which counts them and runs a CRC-32 over them. A reader pulls from the
 * archive's libzip handle, so the archive must stay open while it is used. extract_under adds name
 * checks and folder creation on top of extract_to, which takes its target path as given.
 */
#include "zip/archive.hpp"

#include <zip.h>
#include <zlib.h>
#include <zstd.h>

#include <array>
#include <utility>

#include <fmt/format.h>

#include "base/path_rules.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"

namespace windlass::zip {

namespace fs = std::filesystem;

std::string ZipError::debug() const {
    // Indexed by the value of Kind, so the order here must follow the enum; a kind added there
    // needs its name at the same place.
    static constexpr std::array<std::string_view, 7> names = {
        "Open", "Read", "Corrupt", "Unsupported", "TooLarge", "UnsafeName", "Io"};
    return fmt::format("ZipError {{ kind: {}, message: {:?} }}", names[static_cast<int>(kind)],
                       message);
}

namespace {

ZipError error_of(ZipError::Kind kind, std::string message) {
    return ZipError{kind, std::move(message), {}};
}

// Copies the text, because libzip's pointer belongs to the error object and dies with it.
std::string libzip_text(zip_error_t* error) {
    return zip_error_strerror(error);
}

std::string archive_text(::zip* archive) {
    return libzip_text(zip_get_error(archive));
}

ZipError too_large(std::string_view name) {
    return error_of(ZipError::Kind::TooLarge,
                    fmt::format("entry {:?} is larger than {} bytes", name, kMaxEntrySize));
}

}  // namespace

// -- entry reader ------------------------------------------------------------------------

struct EntryReader::State {
    EntryInfo info;
    std::uint64_t max_size = kMaxEntrySize;
    zip_file_t* file = nullptr;
    // zstd entries: the raw stream and the decoder.
    ZSTD_DStream* zstd = nullptr;
    // `in` points into this array while a chunk is being decoded, so a State must not change its
    // address; EntryReader holds it by unique_ptr and moves only the pointer.
    std::array<char, 8192> input{};
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::uint64_t raw_left = 0;
    // Whether the last decoder call ended exactly at the end of a frame, the one place where the
    // stream may stop.
    bool frame_done = false;

    std::uint64_t produced = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool finished = false;

    ~State() {
        if (zstd != nullptr) ZSTD_freeDStream(zstd);
        if (file != nullptr) zip_fclose(file);
    }

    ZipError corrupt(std::string_view what) const {
        return error_of(ZipError::Kind::Corrupt, fmt::format("entry {:?}: {}", info.name, what));
    }

    // For stored and deflated entries libzip does the decoding and also compares the CRC at the
    // end, so a bad checksum can surface here as ZIP_ER_CRC; that and the other two data errors
    // become Corrupt, the rest Read.
    std::expected<std::size_t, ZipError> read_plain(char* buffer, std::size_t size) {
        const zip_int64_t got = zip_fread(file, buffer, size);
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            const auto kind =
                code == ZIP_ER_CRC || code == ZIP_ER_INCONS || code == ZIP_ER_COMPRESSED_DATA
                    ? ZipError::Kind::Corrupt
                    : ZipError::Kind::Read;
            return std::unexpected(error_of(
                kind,
                fmt::format("entry {:?}: {}", info.name, libzip_text(zip_file_get_error(file)))));
        }
        return static_cast<std::size_t>(got);
    }

    // Loops until the decoder yields at least one byte, because a return of 0 tells read() that
    // the entry has ended, while a decoder call may consume input, such as a frame header, without
    // producing output.
    std::expected<std::size_t, ZipError> read_zstd(char* buffer, std::size_t size) {
        ZSTD_outBuffer out{buffer, size, 0};
        while (out.pos == 0) {
            // Refills only when the previous chunk is used up, since a refill overwrites it. A
            // compressed size of 20000 is fetched as 8192, 8192 and 3616 bytes if libzip fills
            // each request.
            if (in.pos == in.size && raw_left > 0) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(raw_left, input.size()));
                const zip_int64_t got = zip_fread(file, input.data(), want);
                if (got < 0) {
                    return std::unexpected(error_of(
                        ZipError::Kind::Read, fmt::format("entry {:?}: {}", info.name,
                                                          libzip_text(zip_file_get_error(file)))));
                }
                if (got == 0) return std::unexpected(corrupt("compressed data ends early"));
                raw_left -= static_cast<std::uint64_t>(got);
                in = ZSTD_inBuffer{input.data(), static_cast<std::size_t>(got), 0};
            }
            if (in.pos == in.size && raw_left == 0) {
                if (!frame_done) return std::unexpected(corrupt("zstd stream ends early"));
                return std::size_t{0};
            }
            const std::size_t hint = ZSTD_decompressStream(zstd, &out, &in);
            if (ZSTD_isError(hint)) {
                return std::unexpected(corrupt(ZSTD_getErrorName(hint)));
            }
            // Zero means the frame is decoded and its output flushed; other values are a guess at
            // the next input size.
            frame_done = hint == 0;
            // A finished frame with input left: another frame follows, which zstd reads on.
        }
        return out.pos;
    }

    std::expected<std::size_t, ZipError> read(char* buffer, std::size_t size) {
        // A zero-sized request also yields 0, without any check, so 0 marks the end only for a
        // buffer with room.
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
        // The cap is tested before the declared size, which decides the error's kind: with 10
        // bytes declared and a cap of 100, reaching 150 is TooLarge and reaching 50 is Corrupt.
        // The bytes are already in the buffer, but the caller gets an error instead of a count.
        if (produced > max_size) return std::unexpected(too_large(info.name));
        if (produced > info.size) return std::unexpected(corrupt("larger than its declared size"));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(*got));
        return got;
    }
};

// These are defined here, where State is complete, as unique_ptr needs that to delete it.
EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<std::size_t, ZipError> EntryReader::read_bytes(char* buffer, std::size_t size) {
    // The first failure sticks: later calls repeat it and never touch the decoder again.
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

std::expected<Archive, ZipError> Archive::open(const fs::path& file) {
    const std::string path = platform::path_text(file);
    int code = 0;
    ::zip* handle = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (handle == nullptr) {
        zip_error_t error;
        // zip_open leaves only a code, so an error object is built to get its text, which must be
        // copied before zip_error_fini.
        zip_error_init_with_code(&error, code);
        std::string text = libzip_text(&error);
        zip_error_fini(&error);
        return std::unexpected(error_of(ZipError::Kind::Open, std::move(text)));
    }
    Archive archive;
    // From here the Archive owns the handle, so the early return in the loop closes it through the
    // destructor.
    archive.zip_ = handle;
    const zip_int64_t count = zip_get_num_entries(handle, 0);
    archive.entries_.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(handle, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            return std::unexpected(error_of(ZipError::Kind::Read, archive_text(handle)));
        }
        EntryInfo info;
        // libzip marks which fields it filled. A nameless entry keeps an empty name, which
        // is_safe_entry_name refuses.
        if (stat.valid & ZIP_STAT_NAME) info.name = stat.name;
        info.size = stat.size;
        info.compressed_size = stat.comp_size;
        info.method = static_cast<std::uint16_t>(stat.comp_method);
        info.crc = stat.crc;
        // No entry is skipped, so a position in entries_ equals libzip's index; open_entry relies
        // on that when it calls zip_fopen_index.
        archive.entries_.push_back(std::move(info));
    }
    return archive;
}

Archive::Archive(Archive&& other) noexcept
    : zip_(std::exchange(other.zip_, nullptr)), entries_(std::move(other.entries_)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
    // The handle held so far is released before the other one is taken over; without the self
    // check a self-move would discard the handle it then keeps.
    if (this != &other) {
        if (zip_ != nullptr) zip_discard(zip_);
        zip_ = std::exchange(other.zip_, nullptr);
        entries_ = std::move(other.entries_);
    }
    return *this;
}

Archive::~Archive() {
    if (zip_ != nullptr) zip_discard(zip_);
}

std::optional<std::size_t> Archive::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name) return i;
    }
    return std::nullopt;
}

std::expected<EntryReader, ZipError> Archive::open_entry(std::size_t index,
                                                         std::uint64_t max_size) {
    if (index >= entries_.size()) {
        return std::unexpected(error_of(ZipError::Kind::Read, "no such entry"));
    }
    const EntryInfo& info = entries_[index];
    // Refuses on the declared size before any data is read; State::read later holds the real
    // output to the same cap.
    if (info.size > max_size) return std::unexpected(too_large(info.name));

    auto state = std::make_unique<EntryReader::State>();
    state->info = info;
    state->max_size = max_size;
    zip_flags_t flags = 0;
    if (info.method == kMethodZstd) {
        // Asks libzip for the bytes as stored, leaving decoding and the checksum to State.
        flags = ZIP_FL_COMPRESSED;
    } else if (info.method != kMethodStored && info.method != kMethodDeflate) {
        return std::unexpected(
            error_of(ZipError::Kind::Unsupported,
                     fmt::format("entry {:?}: compression method {} is not supported", info.name,
                                 info.method)));
    }
    state->file = zip_fopen_index(zip_, index, flags);
    if (state->file == nullptr) {
        return std::unexpected(error_of(
            ZipError::Kind::Read, fmt::format("entry {:?}: {}", info.name, archive_text(zip_))));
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
    // Bounded, because open_entry has already refused a declared size over max_size.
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

    // For a target "lib/a.jar" this is "lib/.a.jar.part". Staying in the same folder keeps the
    // final rename within one file system.
    const fs::path temporary =
        target.parent_path() / fs::path("." + platform::path_text(target.filename()) + ".part");
    auto io_error = [&](std::error_code code, const fs::path& path) {
        return ZipError{ZipError::Kind::Io,
                        fmt::format("{}: {}", platform::path_text(path), code.message()), code};
    };
    auto file = platform::File::open(temporary, platform::OpenMode::WriteTruncate);
    if (!file) return std::unexpected(io_error(file.error(), temporary));

    auto fail = [&](ZipError error) -> std::expected<void, ZipError> {
        // Closed first because Windows normally refuses to delete a file that is still open.
        file->close();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(std::move(error));
    };
    std::array<char, 8192> buffer;
    for (;;) {
        auto got = reader->read_bytes(buffer.data(), buffer.size());
        if (!got) return fail(got.error());
        if (*got == 0) break;
        if (auto written = file->write_all(buffer.data(), *got); !written) {
            return fail(io_error(written.error(), temporary));
        }
    }
    // The file must be closed before the rename, for the same reason, and the rename comes only
    // after the reader's verified end.
    file->close();
    std::error_code code;
    fs::rename(temporary, target, code);
    if (code) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(io_error(code, target));
    }
    return {};
}

// -- names -------------------------------------------------------------------------------

bool is_safe_entry_name(std::string_view name) {
    if (name.empty()) return false;
    if (name.back() == '/' || name.back() == '\\') name.remove_suffix(1);
    return base::is_plain_relative_path(name);
}

std::string_view entry_leaf_name(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::expected<fs::path, ZipError> entry_target(const fs::path& root, std::string_view name) {
    // The safety check comes first since it rejects an empty name, on which back() would be
    // undefined.
    if (!is_safe_entry_name(name) || name.back() == '/' || name.back() == '\\') {
        return std::unexpected(
            error_of(ZipError::Kind::UnsafeName, fmt::format("unsafe entry name {:?}", name)));
    }
    fs::path target = root;
    std::size_t start = 0;
    bool any = false;
    // Runs while start can still begin a part, the empty one at the very end included. "a/./b"
    // gives "a", "." and "b", of which the dot is dropped, making root/a/b.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            // A char8_t string makes the path read the bytes as UTF-8, also on Windows, where a
            // plain char string would go through the code page.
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

std::expected<fs::path, ZipError> extract_under(Archive& archive, std::size_t index,
                                                const fs::path& root, std::uint64_t max_size) {
    // Needed before entries()[index] is read; the check in open_entry would come too late.
    if (index >= archive.entries().size()) {
        return std::unexpected(error_of(ZipError::Kind::Read, "no such entry"));
    }
    // The name is judged before any folder is created, so a refused one leaves nothing on disk.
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
