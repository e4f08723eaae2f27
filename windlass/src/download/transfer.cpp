#include "download/transfer.hpp"

#include "platform/path_text.hpp"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <limits>
#include <system_error>

#include "download/tuning.hpp"

namespace windlass::download {
namespace {

// A transfer writing through the workers pauses when this much is waiting to be written.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;
// Chunk bytes one worker batch may take, so that writes on the workers keep overlapping
// with the download.
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
constexpr std::size_t kSideFileBuffer = 8 * 1024;
constexpr std::size_t kHashBuffer = 64 * 1024;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// Visible ASCII, spaces and tabs: the header values worth keeping as validators.
bool is_plain_header_value(std::string_view value) {
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if (!(u == '\t' || (u >= 0x20 && u < 0x7f))) return false;
    }
    return true;
}

// Failures of the request itself (nothing of an answer came), after which a cached copy
// is still good enough.
bool is_unreachable(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
            return true;
        default:
            return false;
    }
}

bool is_missing(const std::error_code& code) {
    return code == std::errc::no_such_file_or_directory;
}

}  // namespace

std::filesystem::path side_file_path(const std::filesystem::path& target) {
    std::filesystem::path::string_type text = target.native();
    text += std::filesystem::path(".cache").native();
    return std::filesystem::path(std::move(text));
}

bool has_forbidden_header_char(std::string_view value) {
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f) return true;
    }
    return false;
}

std::expected<std::optional<CachedCopy>, InternalError> check_cache(
    const std::filesystem::path& target) {
    auto side_path = side_file_path(target);
    auto side = platform::File::open(side_path, platform::OpenMode::Read);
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

Transfer::Transfer(runtime::Runtime& runtime, const HttpClient& client, const Entry& entry,
                   ProgressSink& sink, OnEnd on_end)
    : runtime_(runtime), client_(client), entry_(entry), sink_(sink), on_end_(std::move(on_end)) {}

Transfer::~Transfer() {
    stop_curl();
    if (easy_ != nullptr) runtime_.give_easy(easy_);
}

void Transfer::start() {
    if (!entry_.use_cache) {
        send(false);
        return;
    }
    runtime_.submit([this]() -> runtime::Runtime::Continuation {
        auto found = check_cache(entry_.core.file);
        return [this, found = std::move(found)]() mutable {
            if (!found) {
                fail(std::move(found.error()));
                return;
            }
            cached_ = std::move(*found);
            send(cached_.has_value());
        };
    });
}

void Transfer::send(bool conditional) {
    header_status_ = 0;
    final_status_ = 0;
    header_location_ = false;
    final_location_ = false;
    in_header_block_ = false;
    etag_.reset();
    last_modified_.reset();
    body_started_ = false;
    stopped_status_ = 0;
    stopped_.reset();

    curl_slist* headers = nullptr;
    if (conditional) {
        // libcurl sends header values as they are; a stored CR or LF would forge headers.
        auto add = [&](const char* name, const std::optional<std::string>& value) {
            if (!value) return true;
            if (has_forbidden_header_char(*value)) return false;
            // "Name;" is how libcurl sends a header with an empty value.
            std::string line =
                value->empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, *value);
            headers = curl_slist_append(headers, line.c_str());
            return true;
        };
        if (!add("If-None-Match", cached_->meta.etag) ||
            !add("If-Modified-Since", cached_->meta.last_modified)) {
            curl_slist_free_all(headers);
            fail(InternalError("the side file holds a validator that is no valid header value"));
            return;
        }
    }

    if (easy_ == nullptr) {
        easy_ = runtime_.take_easy();
    } else {
        curl_easy_reset(easy_);
    }
    if (easy_ == nullptr) {
        curl_slist_free_all(headers);
        InternalError error("cannot create a libcurl handle");
        if (restarting_) {
            error_exit(std::move(error));
        } else {
            fail(std::move(error));
        }
        return;
    }
    headers_ = headers;
    client_.configure(easy_);
    error_buffer_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, entry_.core.url.c_str());
    client_.use_system_proxy(easy_, entry_.core.url);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, static_cast<void*>(this));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, static_cast<void*>(this));
    if (headers_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    last_activity_ = std::chrono::steady_clock::now();
    received_ = 0;
    stalled_ = false;
    curl_active_ = true;
    paused_ = false;
    runtime_.add(easy_, *this);
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(self);
    auto now = std::chrono::steady_clock::now();
    // A pause of ours is no stall.
    if (transfer->paused_ || received != transfer->received_) {
        transfer->received_ = received;
        transfer->last_activity_ = now;
        return 0;
    }
    if (now - transfer->last_activity_ >= transfer->client_.stall_timeout()) {
        transfer->stalled_ = true;
        return 1;
    }
    return 0;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    transfer->last_activity_ = std::chrono::steady_clock::now();
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new answer (a redirect's target, or after an interim one): forget the last.
        auto space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos) {
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9';
                 ++i) {
                status = status * 10 + (line[i] - '0');
            }
        }
        transfer->header_status_ = status;
        transfer->header_location_ = false;
        transfer->in_header_block_ = true;
        transfer->etag_.reset();
        transfer->last_modified_.reset();
    } else if (line == "\r\n" || line == "\n") {
        if (transfer->in_header_block_) {
            transfer->final_status_ = transfer->header_status_;
            transfer->final_location_ = transfer->header_location_;
        }
        transfer->in_header_block_ = false;
    } else if (!transfer->in_header_block_) {
        // A trailer section: not part of the answer's headers.
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        // Only CR LF is cut from the end; the value's own blanks are trimmed too.
        std::string_view value = trim(line.substr(colon + 1));
        // The first of repeated headers counts.
        if (iequals(name, "etag")) {
            if (!transfer->etag_) transfer->etag_ = std::string(value);
        } else if (iequals(name, "last-modified")) {
            if (!transfer->last_modified_) transfer->last_modified_ = std::string(value);
        } else if (iequals(name, "location")) {
            transfer->header_location_ = true;
        }
    }
    return size * count;
}

std::size_t Transfer::on_write(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->write(data, size * count);
}

std::size_t Transfer::write(const char* data, std::size_t size) {
    if (!body_started_) {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            // The body of anything but 200 is of no use: stop reading it.
            stopped_status_ = status;
            return 0;
        }
        begin_body();
    }
    if (size == 0) return 0;
    if (!sink_.has_room()) {
        paused_ = true;
        waiting_for_room_ = true;
        sink_.wait_for_room(*this);
        return CURL_WRITEFUNC_PAUSE;
    }
    if (queued_bytes_ > kMaxQueuedBytes) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    std::uint64_t grown = size_ + size;
    if (grown > std::numeric_limits<std::uint32_t>::max() ||
        (entry_.expected_size && grown > *entry_.expected_size)) {
        stopped_ = InvalidSize{};
        return 0;
    }
    size_ = grown;
    if (!tuning::body_writes_on_workers() && jobs_idle() && target_.is_open()) {
        if (auto written = target_.write_all(data, size); !written) {
            stopped_ =
                InternalError(fmt::format("cannot write {}", platform::path_text(entry_.core.file)),
                              written.error());
            return 0;
        }
        digest_.update(data, size);
    } else {
        queue_job(JobKind::Write, std::string(data, size));
    }
    sink_.add_bytes(static_cast<std::uint32_t>(size));
    return size;
}

void Transfer::begin_body() {
    body_started_ = true;
    cached_.reset();
    if (!target_requested_) {
        target_requested_ = true;
        queue_job(JobKind::Open);
    }
}

void Transfer::resume() {
    waiting_for_room_ = false;
    maybe_unpause();
}

void Transfer::maybe_unpause() {
    if (!paused_ || !curl_active_ || waiting_for_room_ || queued_bytes_ > kMaxQueuedBytes) return;
    paused_ = false;
    // Calls the write callback at once with the data held back; if that stops the
    // transfer, the multi handle would not report it, so end it here.
    if (CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT); code != CURLE_OK) {
        on_curl_done(code);
    }
}

void Transfer::stop_curl() {
    if (curl_active_) {
        runtime_.remove(easy_);
        curl_active_ = false;
    }
    paused_ = false;
    waiting_for_room_ = false;
    if (headers_ != nullptr) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

void Transfer::on_curl_done(CURLcode code) {
    stop_curl();
    if (code == CURLE_ABORTED_BY_CALLBACK && stalled_) {
        code = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(
            error_buffer_, sizeof error_buffer_, "nothing received for %lld s",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(client_.stall_timeout()).count()));
    }
    if (stopped_) {
        EntryErrorKind kind = std::move(*stopped_);
        stopped_.reset();
        error_exit(std::move(kind));
        return;
    }
    if (!body_started_) {
        long status = stopped_status_;
        // A redirect that libcurl went on to follow, or an interim answer, is no answer yet.
        bool answered = final_status_ >= 200 &&
                        !(final_status_ >= 300 && final_status_ < 400 && final_location_);
        if (status == 0 && code != CURLE_OK && !answered) {
            InternalError error(error_buffer_[0] != '\0'
                                    ? fmt::format("{}: {}", curl_easy_strerror(code), error_buffer_)
                                    : std::string(curl_easy_strerror(code)));
            if (restarting_) {
                error_exit(std::move(error));
            } else if (cached_ && is_unreachable(code)) {
                succeed_from_cache();
            } else {
                fail(std::move(error));
            }
            return;
        }
        if (status == 0 && code == CURLE_OK) {
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        }
        if (status == 0) status = final_status_;
        if (status != 200) {
            if (status == 304 && !restarting_ && cached_) {
                succeed_from_cache();
            } else if (restarting_) {
                error_exit(InvalidStatus{static_cast<std::uint16_t>(status)});
            } else {
                cached_.reset();
                fail(InvalidStatus{static_cast<std::uint16_t>(status)});
            }
            return;
        }
        // A 200 whose body was empty or broke before its first byte.
        begin_body();
    }
    if (code != CURLE_OK) {
        body_broken(
            InternalError(error_buffer_[0] != '\0'
                              ? fmt::format("{}: {}", curl_easy_strerror(code), error_buffer_)
                              : std::string(curl_easy_strerror(code))));
        return;
    }
    finish();
}

void Transfer::body_broken(InternalError error) {
    if (attempt_ >= entry_.max_retries) {
        error_exit(std::move(error));
        return;
    }
    ++attempt_;
    restarting_ = true;
    queue_job(JobKind::Rewind);
    size_ = 0;
    send(false);
}

void Transfer::succeed_from_cache() {
    CachedCopy copy = std::move(*cached_);
    cached_.reset();
    EntrySuccess success{entry_.core, {copy.meta.size, copy.meta.sha1, std::nullopt}};
    if (entry_.keep_open) {
        success.inner.handle = std::move(copy.file);
    } else {
        copy.file.close();
    }
    end(std::move(success));
}

void Transfer::finish() {
    final_etag_.reset();
    final_last_modified_.reset();
    if (entry_.use_cache) {
        if (etag_ && is_plain_header_value(*etag_)) final_etag_ = std::move(etag_);
        if (last_modified_ && is_plain_header_value(*last_modified_)) {
            final_last_modified_ = std::move(last_modified_);
        }
    }
    // Checked after the last write, in the worker's turn, like every other step.
    queue_job(JobKind::Finish);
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
        for (std::size_t at = 0; at < text.size() && written; at += kSideFileBuffer) {
            std::size_t n = std::min(kSideFileBuffer, text.size() - at);
            written = side->write_all(text.data() + at, n).has_value();
        }
        side->close();
        if (!written) {
            std::error_code ignored;
            std::filesystem::remove(side_path, ignored);
        }
    }
    if (auto flushed = target_.flush(); !flushed) {
        target_.close();
        outcome_.error = InternalError(fmt::format("cannot flush {}", platform::path_text(path)),
                                       flushed.error());
        return;
    }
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

void Transfer::error_exit(EntryErrorKind kind) {
    exiting_ = true;
    cancelled_.store(true, std::memory_order_relaxed);
    stop_curl();
    cached_.reset();
    for (auto& job : jobs_)
        queued_bytes_ -= job.bytes.size();
    jobs_.clear();
    exit_kind_ = std::move(kind);
    remove_unopened_ = target_requested_;
    queue_job(JobKind::Remove);
}

void Transfer::fail(EntryErrorKind kind) {
    end(EntryError{entry_.core, std::move(kind)});
}

void Transfer::end(EntryResult result) {
    assert(jobs_idle() && !ended_);
    ended_ = true;
    stop_curl();
    if (easy_ != nullptr) {
        runtime_.give_easy(easy_);
        easy_ = nullptr;
    }
    // The owner may drop this transfer once told; nothing may follow.
    on_end_(std::move(result));
}

void Transfer::queue_job(JobKind kind, std::string bytes) {
    queued_bytes_ += bytes.size();
    jobs_.push_back({kind, std::move(bytes)});
    run_next_job();
}

void Transfer::run_next_job() {
    if (job_running_ || batch_deferred_) return;
    // Chunks that came while the file was being opened are written here at once: one
    // worker round trip per chunk costs more than the write itself.
    if (target_.is_open() && !tuning::body_writes_on_workers()) {
        std::size_t done = 0;
        std::optional<InternalError> error;
        while (done < jobs_.size() && jobs_[done].kind == JobKind::Write) {
            error = run_job(jobs_[done]);
            queued_bytes_ -= jobs_[done].bytes.size();
            ++done;
            if (error && !exiting_) break;
            error.reset();
        }
        jobs_.erase(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(done));
        if (error) {
            error_exit(std::move(*error));
            return;
        }
    }
    if (jobs_.empty()) return;
    // Jobs queued later in this turn (a chunk, the end of the body) join the same batch.
    batch_deferred_ = true;
    runtime_.defer(*this);
}

void Transfer::run_deferred() {
    batch_deferred_ = false;
    if (job_running_ || jobs_.empty()) return;
    outcome_ = BatchOutcome{};
    std::size_t take = 0;
    std::size_t bytes = 0;
    while (take < jobs_.size() &&
           (take == 0 || bytes + jobs_[take].bytes.size() <= kMaxBatchBytes)) {
        bytes += jobs_[take].bytes.size();
        ++take;
    }
    batch_.clear();
    if (take == jobs_.size()) {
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
        if (job.kind == JobKind::Finish) {
            finish_on_worker();
            break;
        }
        outcome_.error = run_job(job);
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
            if (auto cut = target_.set_length(0); !cut) {
                return InternalError(fmt::format("cannot truncate {}", platform::path_text(path)),
                                     cut.error());
            }
            return std::nullopt;
        }
        case JobKind::Remove: {
            // A target that could not be opened is not ours: it stays as it was. One whose
            // open was still to come counts as opened (and truncated) once a 200 arrived.
            if (open_failed_ || (!target_.is_open() && !remove_unopened_)) return std::nullopt;
            (void)target_.flush();
            target_.close();
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            if (entry_.use_cache) std::filesystem::remove(side_file_path(path), ignored);
            return std::nullopt;
        }
        case JobKind::Finish:
            break;
    }
    return std::nullopt;
}

void Transfer::batch_done() {
    job_running_ = false;
    queued_bytes_ -= outcome_.bytes;
    if (outcome_.last == JobKind::Remove) {
        end(EntryError{entry_.core, std::move(*exit_kind_)});
        return;
    }
    if (outcome_.last == JobKind::Finish) {
        if (outcome_.error) {
            fail(std::move(*outcome_.error));
        } else if (outcome_.invalid) {
            error_exit(std::move(*outcome_.invalid));
        } else {
            EntrySuccess success{entry_.core, {outcome_.size, outcome_.sha1, std::nullopt}};
            if (entry_.keep_open) success.inner.handle = std::move(target_);
            end(std::move(success));
        }
        return;
    }
    if (exiting_) {
        // Failures while cleaning up change nothing.
        run_next_job();
        return;
    }
    if (outcome_.error) {
        error_exit(std::move(*outcome_.error));
        return;
    }
    run_next_job();
    maybe_unpause();
}

}  // namespace windlass::download
