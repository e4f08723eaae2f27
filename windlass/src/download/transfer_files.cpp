#include "download/transfer.hpp"

#include "platform/new_file.hpp"
#include "platform/path_text.hpp"

#include <system_error>

// The file side of a transfer: the cached copy, and the jobs that the workers run.

namespace windlass::download {
namespace {

// Chunk bytes one worker batch may take, so that writes on the workers keep overlapping
// with the download.
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
constexpr std::size_t kSideFileBuffer = 8 * 1024;
constexpr std::size_t kHashBuffer = 64 * 1024;

bool is_missing(const std::error_code& code) {
    return code == std::errc::no_such_file_or_directory;
}

}  // namespace

std::filesystem::path side_file_path(const std::filesystem::path& target) {
    std::filesystem::path::string_type text = target.native();
    // "a.zip" becomes "a.zip.cache". Appending to the native text keeps the target's own extension
    // and spares its name a character conversion.
    text += std::filesystem::path(".cache").native();
    return std::filesystem::path(std::move(text));
}

std::expected<std::optional<CachedCopy>, InternalError> check_cache(
    const std::filesystem::path& target) {
    auto side_path = side_file_path(target);
    auto side = platform::open_regular_file(side_path);
    if (!side) {
        if (is_missing(side.error())) return std::nullopt;
        return std::unexpected(InternalError(
            fmt::format("cannot open the side file {}", platform::path_text(side_path)),
            side.error()));
    }
    // Read errors count like malformed contents: no usable copy.
    json::FileStream stream(*side);
    auto meta = read_cache_meta(stream);
    side->close();
    if (!meta) return std::nullopt;

    auto file = platform::open_regular_file(target);
    if (!file) {
        if (is_missing(file.error())) return std::nullopt;
        return std::unexpected(InternalError(
            fmt::format("cannot open the cached file {}", platform::path_text(target)),
            file.error()));
    }
    auto length = file->seek_end();
    if (!length) {
        return std::unexpected(InternalError(
            fmt::format("cannot seek in {}", platform::path_text(target)), length.error()));
    }
    if (*length != meta->size) return std::nullopt;
    if (auto at = file->seek(0); !at) {
        return std::unexpected(InternalError(
            fmt::format("cannot seek in {}", platform::path_text(target)), at.error()));
    }
    digest::Sha1 hasher;
    std::unique_ptr<char[]> chunk(new char[kHashBuffer]);
    for (;;) {
        auto n = file->read(chunk.get(), kHashBuffer);
        if (!n) {
            return std::unexpected(InternalError(
                fmt::format("cannot read {}", platform::path_text(target)), n.error()));
        }
        if (*n == 0) break;
        hasher.update(chunk.get(), *n);
    }
    if (hasher.finish() != meta->sha1) return std::nullopt;
    if (auto at = file->seek(0); !at) {
        return std::unexpected(InternalError(
            fmt::format("cannot seek in {}", platform::path_text(target)), at.error()));
    }
    return CachedCopy{std::move(*file), std::move(*meta)};
}

void Transfer::finish_on_worker() {
    if (size_ > std::numeric_limits<std::uint32_t>::max() ||
        (entry_.expected_size && *entry_.expected_size != size_)) {
        outcome_.invalid = InvalidSize{};
        return;
    }
    json::Sha1Digest sha1 = digest_.finish();
    if (entry_.expected_sha1 && *entry_.expected_sha1 != sha1) {
        outcome_.invalid = InvalidSha1{};
        return;
    }
    auto size = static_cast<std::uint32_t>(size_);
    const auto& path = entry_.core.file;
    if (auto flushed = part_.flush(); !flushed) {
        outcome_.error = InternalError(fmt::format("cannot flush {}", platform::path_text(path)),
                                       flushed.error());
        return;
    }
    // Renamed open, so that it is held as being written until it has the target's name; a
    // kept file's handle then reads and writes the target.
    if (auto error = platform::rename_replacing(part_path_, path)) {
        // A folder in the target's place is left as it was, with its side file.
        std::error_code ignored;
        keep_side_file_ =
            std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored));
        outcome_.error =
            InternalError(fmt::format("cannot rename {} over {}", platform::path_text(part_path_),
                                      platform::path_text(path)),
                          error);
        return;
    }
    part_path_.clear();
    if (!entry_.keep_open) part_.close();
    outcome_.placed = true;
    // The side file follows the body it describes, never the other way round.
    if (final_etag_ || final_last_modified_) {
        if (auto error = write_side_file(size, sha1)) {
            part_.close();
            outcome_.error = std::move(*error);
            return;
        }
    }
    if (entry_.keep_open) {
        if (auto at = part_.seek(0); !at) {
            part_.close();
            outcome_.error = InternalError(
                fmt::format("cannot rewind {}", platform::path_text(path)), at.error());
            return;
        }
    }
    outcome_.size = size;
    outcome_.sha1 = sha1;
}

// Written whole into a file of its own and renamed over the old one. Only a file that
// cannot be made fails the transfer; a failed write drops the side file, since the old one
// describes the body just replaced.
std::optional<InternalError> Transfer::write_side_file(std::uint32_t size,
                                                       const json::Sha1Digest& sha1) {
    auto side_path = side_file_path(entry_.core.file);
    auto side = platform::create_file_beside(side_path, ".part");
    if (!side) {
        return InternalError(
            fmt::format("cannot create the side file {}", platform::path_text(side_path)),
            side.error());
    }
    std::string text = write_cache_meta(
        {entry_.core.url, size, sha1, std::move(final_etag_), std::move(final_last_modified_)});
    bool written = true;
    for (std::size_t at = 0; at < text.size() && written; at += kSideFileBuffer) {
        std::size_t n = std::min(kSideFileBuffer, text.size() - at);
        written = side->file.write_all(text.data() + at, n).has_value();
    }
    std::error_code ignored;
    if (!written || platform::rename_replacing(side->path, side_path)) {
        side->file.close();
        std::filesystem::remove(side->path, ignored);
        std::filesystem::remove(side_path, ignored);
    }
    return std::nullopt;
}

void Transfer::queue_job(JobKind kind, std::string bytes) {
    // Counted until batch_done(), so bytes in a worker's hands hold back the download too.
    queued_bytes_ += bytes.size();
    jobs_.push_back({kind, std::move(bytes)});
    run_next_job();
}

void Transfer::run_next_job() {
    // One batch at a time keeps the jobs in order; batch_done() calls this again for whatever is
    // left.
    if (job_running_ || batch_deferred_ || jobs_.empty()) return;
    // Jobs queued later in this turn (a chunk, the end of the body) join the same batch.
    batch_deferred_ = true;
    runtime_.defer(*this);
}

void Transfer::run_deferred() {
    batch_deferred_ = false;
    if (job_running_ || jobs_.empty()) return;
    // batch_done() must not see the last job or the error of the previous batch.
    outcome_ = BatchOutcome{};
    std::size_t take = 0;
    std::size_t bytes = 0;
    // The first job is taken whatever its size, or a chunk over the limit would block the queue.
    // Open and 20 chunks of 16384 bytes give a batch of Open and 16 chunks, exactly 262144 bytes,
    // and 4 chunks stay.
    while (take < jobs_.size() &&
           (take == 0 || bytes + jobs_[take].bytes.size() <= kMaxBatchBytes)) {
        bytes += jobs_[take].bytes.size();
        ++take;
    }
    batch_.clear();
    if (take == jobs_.size()) {
        // The swap leaves jobs_ with the emptied storage of batch_ to fill again.
        batch_.swap(jobs_);
    } else {
        auto end = jobs_.begin() + static_cast<std::ptrdiff_t>(take);
        batch_.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(end));
        jobs_.erase(jobs_.begin(), end);
    }
    outcome_.bytes = bytes;
    job_running_ = true;
    runtime_.submit([this]() -> runtime::Runtime::Continuation {
        run_batch();
        return [this] { batch_done(); };
    });
}

void Transfer::run_batch() {
    for (auto& job : batch_) {
        // Whatever error_exit dropped from the queue would not have run either.
        if (job.kind != JobKind::Remove && cancelled_.load(std::memory_order_relaxed)) break;
        outcome_.last = job.kind;
        // Finish fills outcome_ itself, as it can end in a wrong size or digest as well as in an
        // error.
        if (job.kind == JobKind::Finish) {
            finish_on_worker();
            break;
        }
        outcome_.error = run_job(job);
        // A failed job stops the batch, so no later chunk is written after a gap.
        if (outcome_.error || job.kind == JobKind::Remove) break;
    }
    batch_.clear();
}

std::optional<InternalError> Transfer::run_job(QueuedJob& job) {
    const auto& path = entry_.core.file;
    switch (job.kind) {
        case JobKind::Open: {
            auto made = platform::create_file_beside(path, ".part");
            // The folders are made only when the file could not be, so the usual case costs
            // no lookup. Another transfer into the same new folder may have made it in the
            // meantime: the file is tried again whenever the first try failed.
            if (!made && path.has_parent_path()) {
                std::error_code error;
                if (!std::filesystem::is_directory(path.parent_path(), error)) {
                    std::filesystem::create_directories(path.parent_path(), error);
                    if (error && !std::filesystem::is_directory(path.parent_path(), error)) {
                        keep_side_file_ = true;
                        return InternalError(fmt::format("cannot create the folder of {}",
                                                         platform::path_text(path)),
                                             error);
                    }
                }
                made = platform::create_file_beside(path, ".part");
            }
            if (!made) {
                keep_side_file_ = true;
                return InternalError(fmt::format("cannot create a temporary file beside {}",
                                                 platform::path_text(path)),
                                     made.error());
            }
            part_ = std::move(made->file);
            part_path_ = std::move(made->path);
            return std::nullopt;
        }
        case JobKind::Write:
            if (auto written = part_.write_all(job.bytes.data(), job.bytes.size()); !written) {
                return InternalError(
                    fmt::format("cannot write {}", platform::path_text(part_path_)),
                    written.error());
            }
            // The digest follows the writes, wherever they run.
            digest_.update(job.bytes);
            return std::nullopt;
        case JobKind::Rewind: {
            // The temporary file is ours alone: truncating it starts the body over.
            digest_.reset();
            auto at = part_.seek(0);
            if (!at) {
                return InternalError(
                    fmt::format("cannot rewind {}", platform::path_text(part_path_)), at.error());
            }
            if (auto cut = part_.set_length(0); !cut) {
                return InternalError(
                    fmt::format("cannot truncate {}", platform::path_text(part_path_)),
                    cut.error());
            }
            return std::nullopt;
        }
        case JobKind::Remove: {
            // The target itself is never touched by a failure.
            if (!target_requested_) return std::nullopt;
            part_.close();
            std::error_code ignored;
            if (!part_path_.empty()) {
                std::filesystem::remove(part_path_, ignored);
                part_path_.clear();
            }
            if (entry_.use_cache && !keep_side_file_) {
                std::filesystem::remove(side_file_path(path), ignored);
            }
            return std::nullopt;
        }
        case JobKind::Finish:
            break;
    }
    return std::nullopt;
}

}  // namespace windlass::download
