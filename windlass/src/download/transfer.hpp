#pragma once
// One entry's transfer inside a runtime: a small state machine moved on by curl callbacks
// and by the file jobs it gives to the runtime's workers. Internal to the download module.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digest/digest.hpp"
#include "download/cache_meta.hpp"
#include "download/client.hpp"
#include "download/entry.hpp"
#include "download/response_headers.hpp"
#include "runtime/runtime.hpp"

namespace windlass::download {

// Where a transfer reports the bytes of each body chunk.
class ProgressSink {
  public:
    virtual void add_bytes(std::uint32_t bytes) = 0;

  protected:
    ~ProgressSink() = default;
};

std::filesystem::path side_file_path(const std::filesystem::path& target);

// A copy found valid in the cache: the open file (offset 0) and its side file.
struct CachedCopy {
    platform::File file;
    CacheMeta meta;
};

// None when there is no usable cached copy; an error only for real failures.
std::expected<std::optional<CachedCopy>, InternalError> check_cache(
    const std::filesystem::path& target);

// One entry's transfer, moved from phase to phase by libcurl's callbacks and by the file
// jobs that it gives to the runtime's workers. Every change of phase goes through enter().
//
//   CheckingCache -> Requesting           the cached copy was judged (only with use_cache)
//   Requesting -> Receiving               the first byte (or the empty body) of a 200
//   Requesting -> Ended                   no answer, another status, or the cached copy
//   Receiving -> Requesting               a broken body is asked for again (a restart)
//   Receiving -> Finishing                the body is complete
//   Finishing -> Ended                    checked and put in place
//   any but Ended -> Removing -> Ended    a failure once a body may have been written
//
// The body goes into a temporary file of its own beside the target, which is renamed over
// the target only once it passed its checks: under the target's name there is only ever a
// whole download (or what was there before). A restart (attempt_ > 0) that fails for any
// reason removes what was written.
class Transfer final : public runtime::CurlTask, private runtime::DeferredTask {
  public:
    using OnEnd = std::move_only_function<void(EntryResult)>;

    Transfer(runtime::Runtime& runtime, const HttpClient& client, const Entry& entry,
             ProgressSink& sink, OnEnd on_end);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void start();

    void on_curl_done(CURLcode code) override;

  private:
    enum class Phase : std::uint8_t {
        Idle,           // not started
        CheckingCache,  // a worker judges the cached copy
        Requesting,     // the request is out; no body of a 200 yet
        Receiving,      // the body of a 200 is coming in
        Finishing,      // the body is complete; a worker checks it and writes the side file
        Removing,       // failed: a worker removes what was written
        Ended,          // the result is handed over
    };

    // The file work of a transfer, run in order; kept as plain data so that queueing one
    // costs no allocation beyond a chunk's bytes.
    enum class JobKind : std::uint8_t {
        Open,    // create the folders and the temporary file
        Write,   // write and hash `bytes`
        Rewind,  // start the temporary file over for a restart
        Finish,  // check size and digest, rename over the target, write the side file
        Remove,  // close and remove what was written; ends the transfer
    };
    struct QueuedJob {
        JobKind kind;
        std::string bytes;
    };
    // What a worker hands back for one batch of jobs.
    struct BatchOutcome {
        std::size_t bytes = 0;                  // queued bytes of the batch
        std::optional<JobKind> last;            // the last job run, if any
        std::optional<InternalError> error;     // of the last job run
        std::optional<EntryErrorKind> invalid;  // Finish: wrong size or digest
        bool placed = false;                    // Finish: the body is under the target's name
        std::uint32_t size = 0;
        json::Sha1Digest sha1{};
    };

    // The phase machine (transfer.cpp).
    void enter(Phase next);
    bool restarting() const { return attempt_ > 0; }
    void send(bool conditional);
    void request_done(CURLcode code);
    void body_done(CURLcode code);
    void begin_body();
    void succeed_from_cache();
    void finish();
    void finish_done();
    void exit_with(EntryErrorKind kind);
    void fail(EntryErrorKind kind);
    void end(EntryResult result);
    InternalError curl_error(CURLcode code) const;

    // libcurl's side (transfer.cpp).
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t write(const char* data, std::size_t size);
    void stop_curl();
    void maybe_unpause();

    // File jobs, run in order on the workers a batch at a time (transfer_files.cpp).
    void queue_job(JobKind kind, std::string bytes = {});
    void run_deferred() override;
    void run_next_job();
    void run_batch();
    std::optional<InternalError> run_job(QueuedJob& job);
    void finish_on_worker();
    std::optional<InternalError> write_side_file(std::uint32_t size, const json::Sha1Digest& sha1);
    void batch_done();
    bool jobs_idle() const { return !job_running_ && jobs_.empty(); }

    runtime::Runtime& runtime_;
    const HttpClient& client_;
    const Entry& entry_;
    ProgressSink& sink_;
    OnEnd on_end_;

    Phase phase_ = Phase::Idle;
    std::uint8_t attempt_ = 0;
    std::optional<CachedCopy> cached_;
    // Why a failure that removes what was written ended the transfer.
    std::optional<EntryErrorKind> exit_kind_;

    // The request in flight.
    CURL* easy_ = nullptr;
    bool curl_active_ = false;  // easy_ is in the runtime's multi handle
    curl_slist* headers_ = nullptr;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    ResponseHeaders response_;
    // Set by the write callback when it stops the transfer: a failure of the body, or the
    // status of an answer other than 200.
    std::optional<EntryErrorKind> stopped_;
    long stopped_status_ = 0;
    // Paused by the write callback while too much waits to be written.
    bool paused_ = false;
    // libcurl's own low-speed rule averages over seconds, so a burst hides a stall; this
    // watches for the time since the last byte instead.
    std::chrono::steady_clock::time_point last_activity_{};
    curl_off_t received_ = 0;
    bool stalled_ = false;

    // The body: counted and hashed where it is written, on the workers.
    digest::Sha1 digest_;
    std::uint64_t size_ = 0;
    // Validators that finish hands to the side file.
    std::optional<std::string> final_etag_;
    std::optional<std::string> final_last_modified_;

    // The file jobs. The files are touched by the workers only, while a job runs.
    bool target_requested_ = false;  // the Open job was queued: a 200 came
    // The temporary file that takes the body, and its path until it is renamed or removed.
    platform::File part_;
    std::filesystem::path part_path_;
    std::vector<QueuedJob> jobs_;
    bool job_running_ = false;
    bool batch_deferred_ = false;  // waiting for the turn to end before going to a worker
    std::size_t queued_bytes_ = 0;
    // Owned by the worker while job_running_.
    std::vector<QueuedJob> batch_;
    BatchOutcome outcome_;
    // Set by exit_with: a batch in flight stops before its next job.
    std::atomic<bool> cancelled_{false};
    // Set on a worker when no body could be taken in (no temporary file) or put in place
    // (a folder holds the target's name): the target is as it was before the request, and
    // the later removal leaves its side file alone too.
    bool keep_side_file_ = false;
};

}  // namespace windlass::download
