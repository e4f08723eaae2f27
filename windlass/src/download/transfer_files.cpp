/*
 * Decides whether a cached copy can be used and does the file work of a download in order, away
 * from libcurl. queue_job() adds to jobs_, run_next_job() asks for a deferred turn, run_deferred()
 * moves a slice into batch_ for a worker, and run_batch() fills outcome_ before batch_done() takes
 * over. With one batch out at a time, the worker has target_, digest_, batch_ and outcome_ to
 * itself while it runs, so these need no lock.
 */
#include "download/transfer.hpp"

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
    auto side = platform::File::open(side_path, platform::OpenMode::Read);
    if (!side) {
        // Only a missing file means that nothing is cached; a refused open, for example, is a real
        // failure and ends the transfer.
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

    auto file = platform::File::open(target, platform::OpenMode::Read);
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
    // The size is compared first, so a file cut short is refused without hashing it.
    if (*length != meta->size) return std::nullopt;
    // seek_end() left the offset at the end, where the first read would give 0 bytes and the hash
    // would cover nothing.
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
    // The right length with other contents is no copy either; the transfer then sends a plain
    // request for the whole file.
    if (hasher.finish() != meta->sha1) return std::nullopt;
    if (auto at = file->seek(0); !at) {
        return std::unexpected(InternalError(
            fmt::format("cannot seek in {}", platform::path_text(target)), at.error()));
    }
    return CachedCopy{std::move(*file), std::move(*meta)};
}

void Transfer::finish_on_worker() {
    // write() stops a body that is too long, so with an expected size this catches the short one:
    // 800 bytes of 1000 give InvalidSize.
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
    // Without a validator a later request could not be conditional, so no side file is written
    // then.
    if (final_etag_ || final_last_modified_) {
        auto side_path = side_file_path(path);
        auto side = platform::File::open(side_path, platform::OpenMode::WriteTruncate);
        if (!side) {
            target_.close();
            outcome_.error = InternalError(
                fmt::format("cannot open the side file {}", platform::path_text(side_path)),
                side.error());
            return;
        }
        std::string text = write_cache_meta(
            {entry_.core.url, size, sha1, std::move(final_etag_), std::move(final_last_modified_)});
        bool written = true;
        // Goes out in pieces of at most 8192 bytes: a text of 20000 takes 8192, 8192 and 3616. The
        // loop ends after a failed piece.
        for (std::size_t at = 0; at < text.size() && written; at += kSideFileBuffer) {
            std::size_t n = std::min(kSideFileBuffer, text.size() - at);
            written = side->write_all(text.data() + at, n).has_value();
        }
        side->close();
        if (!written) {
            std::error_code ignored;
            // A partial side file is of no use to check_cache(). The download itself still
            // succeeds, only without being cached.
            std::filesystem::remove(side_path, ignored);
        }
    }
    // Flushed before closing, so that a late write failure is still reported as an error.
    if (auto flushed = target_.flush(); !flushed) {
        target_.close();
        outcome_.error = InternalError(fmt::format("cannot flush {}", platform::path_text(path)),
                                       flushed.error());
        return;
    }
    // With keep_open the file stays in target_ for finish_done() to pass on, put back to offset 0
    // like a cached copy.
    if (!entry_.keep_open) {
        target_.close();
    } else if (auto at = target_.seek(0); !at) {
        target_.close();
        outcome_.error =
            InternalError(fmt::format("cannot rewind {}", platform::path_text(path)), at.error());
        return;
    }
    outcome_.size = size;
    outcome_.sha1 = sha1;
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
            std::error_code error;
            if (path.has_parent_path()) {
                std::filesystem::create_directories(path.parent_path(), error);
                if (error) {
                    open_failed_ = true;
                    return InternalError(
                        fmt::format("cannot create the folder of {}", platform::path_text(path)),
                        error);
                }
            }
            // keep_open hands the file on once it is complete, so it is opened for reading as
            // well.
            auto opened =
                platform::File::open(path, entry_.keep_open ? platform::OpenMode::ReadWriteTruncate
                                                            : platform::OpenMode::WriteTruncate);
            if (!opened) {
                open_failed_ = true;
                return InternalError(fmt::format("cannot open {}", platform::path_text(path)),
                                     opened.error());
            }
            target_ = std::move(*opened);
            return std::nullopt;
        }
        case JobKind::Write:
            if (auto written = target_.write_all(job.bytes.data(), job.bytes.size()); !written) {
                return InternalError(fmt::format("cannot write {}", platform::path_text(path)),
                                     written.error());
            }
            // The digest follows the writes, wherever they run.
            digest_.update(job.bytes);
            return std::nullopt;
        case JobKind::Rewind: {
            digest_.reset();
            auto at = target_.seek(0);
            if (!at) {
                return InternalError(fmt::format("cannot rewind {}", platform::path_text(path)),
                                     at.error());
            }
            // Cuts the old body off: if 700 bytes were written and the new body has 500, the last
            // 200 would stay behind.
            if (auto cut = target_.set_length(0); !cut) {
                return InternalError(fmt::format("cannot truncate {}", platform::path_text(path)),
                                     cut.error());
            }
            return std::nullopt;
        }
        case JobKind::Remove: {
            // A target that could not be opened is not ours: it stays as it was. One whose
            // open was still to come counts as opened (and truncated) once a 200 arrived.
            if (open_failed_ || (!target_.is_open() && !target_requested_)) return std::nullopt;
            (void)target_.flush();
            // Closed before the removal, because Windows can refuse to remove a file that is still
            // open.
            target_.close();
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            // The side file would describe contents that are gone.
            if (entry_.use_cache) std::filesystem::remove(side_file_path(path), ignored);
            return std::nullopt;
        }
        // run_batch() handles Finish before it gets here; the case lets the switch name every
        // kind.
        case JobKind::Finish:
            break;
    }
    return std::nullopt;
}

}  // namespace windlass::download
