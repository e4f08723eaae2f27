#include "download/transfer.hpp"

#include "platform/path_text.hpp"

#include <cassert>
#include <cstdio>
#include <limits>

// The phase machine of a transfer and its side of libcurl.

namespace windlass::download {
namespace {

// A transfer pauses when this much of its body is waiting to be written.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;

// Failures of the request itself (nothing of an answer came), after which a cached copy
// is still good enough.
bool is_unreachable(CURLcode code) {
    // A code listed here lets request_done() answer from the cache; any other, such as a rejected
    // certificate, is reported as an error.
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

}  // namespace

Transfer::Transfer(runtime::Runtime& runtime, const HttpClient& client, const Entry& entry,
                   ProgressSink& sink, OnEnd on_end)
    : runtime_(runtime), client_(client), entry_(entry), sink_(sink), on_end_(std::move(on_end)) {}

Transfer::~Transfer() {
    // Comes first, so that the handle has left the multi handle before it is given back.
    stop_curl();
    if (easy_ != nullptr) runtime_.give_easy(easy_);
}

void Transfer::enter(Phase next) {
    [[maybe_unused]] const Phase from = phase_;
    [[maybe_unused]] const bool allowed = [&] {
        switch (next) {
            case Phase::Idle:
                return false;
            case Phase::CheckingCache:
                return from == Phase::Idle;
            case Phase::Requesting:
                return from == Phase::Idle || from == Phase::CheckingCache ||
                       from == Phase::Receiving;
            case Phase::Receiving:
                return from == Phase::Requesting;
            case Phase::Finishing:
                return from == Phase::Receiving;
            case Phase::Removing:
                return from != Phase::Removing && from != Phase::Ended;
            case Phase::Ended:
                return from != Phase::Ended;
        }
        return false;
    }();
    // Checked in debug builds only; with NDEBUG the change is made whatever the phase was.
    assert(allowed);
    phase_ = next;
}

void Transfer::start() {
    // libcurl takes the URL up to its first NUL: the request would go elsewhere.
    if (entry_.core.url.find('\0') != std::string::npos) {
        fail(InternalError("the URL holds a NUL byte"));
        return;
    }
    if (!entry_.use_cache) {
        send(false);
        return;
    }
    enter(Phase::CheckingCache);
    runtime_.submit([this]() -> runtime::Runtime::Continuation {
        auto found = check_cache(entry_.core.file);
        return [this, found = std::move(found)]() mutable {
            if (!found) {
                fail(std::move(found.error()));
                return;
            }
            cached_ = std::move(*found);
            // With no usable copy the request is a plain one; with one, its validators ask the
            // server whether it is still current.
            send(cached_.has_value());
        };
    });
}

void Transfer::send(bool conditional) {
    enter(Phase::Requesting);
    // A restart comes through here too; what the last answer left would otherwise be read as part
    // of the new one.
    response_.reset();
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
        // A restart reuses the handle: curl_easy_reset clears the options but keeps live
        // connections, so every option is set again below.
        curl_easy_reset(easy_);
    }
    if (easy_ == nullptr) {
        curl_slist_free_all(headers);
        InternalError error("cannot create a libcurl handle");
        if (restarting()) {
            exit_with(std::move(error));
        } else {
            fail(std::move(error));
        }
        return;
    }
    // libcurl does not copy the list, so it must live until stop_curl() has taken the handle out.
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
    // Without this libcurl does not call the progress callback, and a stall would go unnoticed.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // The clock starts with the request, so a server that never answers counts as stalled too.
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
    // Returning 1 makes libcurl end with CURLE_ABORTED_BY_CALLBACK. With a timeout of 30 s and the
    // last activity at 100 s, the first call at 130 s or later stops the transfer.
    if (now - transfer->last_activity_ >= transfer->client_.stall_timeout()) {
        transfer->stalled_ = true;
        return 1;
    }
    return 0;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // Header lines count as activity here, since the byte count in on_progress() covers the body
    // only.
    transfer->last_activity_ = std::chrono::steady_clock::now();
    transfer->response_.on_line(std::string_view(data, size * count));
    return size * count;
}

std::size_t Transfer::on_write(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->write(data, size * count);
}

std::size_t Transfer::write(const char* data, std::size_t size) {
    if (phase_ == Phase::Requesting) {
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            // The body of anything but 200 is of no use: stop reading it.
            stopped_status_ = status;
            // A return other than the given size ends the transfer with a write error;
            // request_done() then goes by stopped_status_ and not by that code.
            return 0;
        }
        begin_body();
    }
    // An empty body can arrive as one call with zero bytes. begin_body() has already run, and 0
    // equals the size given, so this is no failure.
    if (size == 0) return 0;
    // Tested before the chunk is added: with exactly 1048576 bytes waiting, a chunk of 16384 is
    // still taken and the next one pauses. libcurl hands a refused chunk over again later, so it
    // must not be counted yet.
    if (queued_bytes_ > kMaxQueuedBytes) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Added in 64 bits so that the sum cannot wrap. With 900 bytes in, 1000 expected and a chunk
    // of 200, 1100 is over and the body stops before the excess is queued.
    std::uint64_t grown = size_ + size;
    if (grown > std::numeric_limits<std::uint32_t>::max() ||
        (entry_.expected_size && grown > *entry_.expected_size)) {
        stopped_ = InvalidSize{};
        return 0;
    }
    size_ = grown;
    // Written and hashed on a worker: hashing overlaps the network, also for small files.
    queue_job(JobKind::Write, std::string(data, size));
    sink_.add_bytes(static_cast<std::uint32_t>(size));
    return size;
}

void Transfer::maybe_unpause() {
    if (!paused_ || !curl_active_ || queued_bytes_ > kMaxQueuedBytes) return;
    // Cleared before the call, as the write callback may pause again inside it.
    paused_ = false;
    // Calls the write callback at once with the data held back; if that stops the
    // transfer, the multi handle would not report it, so end it here.
    if (CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT); code != CURLE_OK) {
        on_curl_done(code);
    }
}

void Transfer::stop_curl() {
    // Runs more than once for a transfer, so each part leaves a state in which a repeat does
    // nothing. The handle leaves the multi handle before the list it refers to is freed.
    if (curl_active_) {
        runtime_.remove(easy_);
        curl_active_ = false;
    }
    paused_ = false;
    if (headers_ != nullptr) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

InternalError Transfer::curl_error(CURLcode code) const {
    return InternalError(error_buffer_[0] != '\0'
                             ? fmt::format("{}: {}", curl_easy_strerror(code), error_buffer_)
                             : std::string(curl_easy_strerror(code)));
}

void Transfer::on_curl_done(CURLcode code) {
    stop_curl();
    if (code == CURLE_ABORTED_BY_CALLBACK && stalled_) {
        // From here a stall looks like a timeout of libcurl's own, so is_unreachable() accepts it
        // and the cached copy can stand in.
        code = CURLE_OPERATION_TIMEDOUT;
        std::snprintf(
            error_buffer_, sizeof error_buffer_, "nothing received for %lld s",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(client_.stall_timeout()).count()));
    }
    // Tested before the phase, because the code is then a plain write error, which body_done()
    // would take for a broken body and retry.
    if (stopped_) {
        // The body failed (too long, or not written): what was written goes.
        EntryErrorKind kind = std::move(*stopped_);
        stopped_.reset();
        exit_with(std::move(kind));
        return;
    }
    if (phase_ == Phase::Requesting) {
        request_done(code);
    } else {
        body_done(code);
    }
}

// The request ended before any byte of a 200's body.
void Transfer::request_done(CURLcode code) {
    // The status is sought in three places: what the write callback noted, what libcurl reports
    // after a good end, then the last complete header block. A 404 whose connection breaks after
    // its headers is therefore still a 404, and the cache does not stand in for it.
    long status = stopped_status_;
    if (status == 0 && code != CURLE_OK && !response_.answered()) {
        // No answer at all.
        if (restarting()) {
            exit_with(curl_error(code));
        } else if (cached_ && is_unreachable(code)) {
            succeed_from_cache();
        } else {
            fail(curl_error(code));
        }
        return;
    }
    if (status == 0 && code == CURLE_OK) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) status = response_.final_status();
    if (status != 200) {
        const InvalidStatus invalid{static_cast<std::uint16_t>(status)};
        // On a restart a 304 fails like any other status: begin_body() gave up the cached copy,
        // and the target has been truncated.
        if (status == 304 && !restarting() && cached_) {
            succeed_from_cache();
        } else if (restarting()) {
            exit_with(invalid);
        } else {
            cached_.reset();
            fail(invalid);
        }
        return;
    }
    // A 200 whose body was empty or broke before its first byte.
    begin_body();
    body_done(code);
}

void Transfer::begin_body() {
    enter(Phase::Receiving);
    // The cached copy is the same file that Open truncates, so from here on it cannot serve as a
    // fallback.
    cached_.reset();
    // A restart keeps the open target and rewinds it, so Open is queued once per transfer.
    if (!target_requested_) {
        target_requested_ = true;
        queue_job(JobKind::Open);
    }
}

// The body of a 200 ended, whole or broken.
void Transfer::body_done(CURLcode code) {
    if (code == CURLE_OK) {
        finish();
        return;
    }
    // With max_retries at 2, attempts 0, 1 and 2 run, three requests in all.
    if (attempt_ >= entry_.max_retries) {
        exit_with(curl_error(code));
        return;
    }
    ++attempt_;
    // Queued before the new request goes out, so it runs after the old chunks and before the first
    // new one. size_ is reset here because write() counts it; the digest is reset by the job.
    queue_job(JobKind::Rewind);
    size_ = 0;
    send(false);
}

void Transfer::succeed_from_cache() {
    CachedCopy copy = std::move(*cached_);
    cached_.reset();
    EntrySuccess success{entry_.core, {copy.meta.size, copy.meta.sha1, std::nullopt}};
    if (entry_.keep_open) {
        // check_cache() left the file at offset 0, so it can be read from the start.
        success.inner.handle = std::move(copy.file);
    } else {
        copy.file.close();
    }
    end(std::move(success));
}

void Transfer::finish() {
    enter(Phase::Finishing);
    final_etag_.reset();
    final_last_modified_.reset();
    if (entry_.use_cache) {
        auto& etag = response_.etag();
        auto& last_modified = response_.last_modified();
        // Moved out of response_ for the worker to store. With neither validator kept, no side
        // file is written.
        if (etag && is_plain_header_value(*etag)) final_etag_ = std::move(etag);
        if (last_modified && is_plain_header_value(*last_modified)) {
            final_last_modified_ = std::move(last_modified);
        }
    }
    // Checked after the last write, in the worker's turn, like every other step.
    queue_job(JobKind::Finish);
}

void Transfer::finish_done() {
    if (outcome_.error && outcome_.placed) {
        // The target is whole and checked; only what came after failed.
        fail(std::move(*outcome_.error));
    } else if (outcome_.error) {
        exit_with(std::move(*outcome_.error));
    } else if (outcome_.invalid) {
        exit_with(std::move(*outcome_.invalid));
    } else {
        EntrySuccess success{entry_.core, {outcome_.size, outcome_.sha1, std::nullopt}};
        // The temporary file's handle: since the rename, it is the target.
        if (entry_.keep_open) success.inner.handle = std::move(part_);
        end(std::move(success));
    }
}

void Transfer::exit_with(EntryErrorKind kind) {
    enter(Phase::Removing);
    // Never cleared again: a batch in flight skips its remaining jobs, and only Remove still runs.
    cancelled_.store(true, std::memory_order_relaxed);
    stop_curl();
    cached_.reset();
    // Takes off only the jobs still in the queue; batch_done() takes off those of a batch in
    // flight through outcome_.bytes.
    for (auto& job : jobs_)
        queued_bytes_ -= job.bytes.size();
    jobs_.clear();
    exit_kind_ = std::move(kind);
    // Runs after any batch in flight, so the file is not removed while a worker writes to it.
    queue_job(JobKind::Remove);
}

void Transfer::fail(EntryErrorKind kind) {
    end(EntryError{entry_.core, std::move(kind)});
}

void Transfer::end(EntryResult result) {
    // A running job uses this object, so the transfer may end only when none is left.
    assert(jobs_idle());
    enter(Phase::Ended);
    stop_curl();
    if (easy_ != nullptr) {
        runtime_.give_easy(easy_);
        easy_ = nullptr;
    }
    // The owner may drop this transfer once told; nothing may follow.
    on_end_(std::move(result));
}

// A batch of file jobs came back from its worker.
void Transfer::batch_done() {
    job_running_ = false;
    // Taken off for the whole batch even if it stopped early, since its chunks are gone either
    // way.
    queued_bytes_ -= outcome_.bytes;
    switch (phase_) {
        case Phase::Removing:
            // Failures while cleaning up change nothing.
            if (outcome_.last == JobKind::Remove) {
                end(EntryError{entry_.core, std::move(*exit_kind_)});
            } else {
                // A batch that was under way at exit_with() comes back here first, perhaps with no
                // job run; Remove still waits in the queue.
                run_next_job();
            }
            return;
        case Phase::Finishing:
            // The batch may hold only earlier writes; then their errors are handled below and
            // Finish is still to come.
            if (outcome_.last == JobKind::Finish) {
                finish_done();
                return;
            }
            break;
        default:
            break;
    }
    if (outcome_.error) {
        exit_with(std::move(*outcome_.error));
        return;
    }
    run_next_job();
    // Comes last, since it can run on_curl_done() and change the phase.
    maybe_unpause();
}

}  // namespace windlass::download
