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
#include "runtime/runtime.hpp"

namespace windlass::download {

// Where a transfer reports the bytes of each body chunk.
class ProgressSink {
  public:
    // False when the sink cannot take a value now; the transfer then pauses until resumed.
    virtual bool has_room() = 0;
    virtual void add_bytes(std::uint32_t bytes) = 0;
    // The transfer paused for room; call Transfer::resume when there is some.
    virtual void wait_for_room(class Transfer& transfer) = 0;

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

// True for validator values that could not go on the wire as they are.
bool has_forbidden_header_char(std::string_view value);

class Transfer final : public runtime::CurlTask, private runtime::DeferredTask {
  public:
    using OnEnd = std::move_only_function<void(EntryResult)>;

    Transfer(runtime::Runtime& runtime, const HttpClient& client, const Entry& entry,
             ProgressSink& sink, OnEnd on_end);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void start();
    // Continues after a pause for room in the sink.
    void resume();
    bool waiting_for_room() const { return waiting_for_room_; }

    void on_curl_done(CURLcode code) override;

  private:
    // The file work of a transfer, run in order; kept as plain data so that queueing one
    // costs no allocation beyond a chunk's bytes.
    enum class JobKind : std::uint8_t {
        Open,    // create the folders, open and truncate the target
        Write,   // write and hash `bytes`
        Rewind,  // start the target over for a restart
        Finish,  // check size and digest, write the side file, flush and close or rewind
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
        std::uint32_t size = 0;
        json::Sha1Digest sha1{};
    };

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t);
    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
    std::size_t write(const char* data, std::size_t size);

    void send(bool conditional);
    void begin_body();
    void succeed_from_cache();
    void body_broken(InternalError error);
    void finish();
    void error_exit(EntryErrorKind kind);
    void fail(EntryErrorKind kind);
    void end(EntryResult result);
    void stop_curl();

    // File jobs run in order on the workers, a batch at a time; chunks written on the loop
    // thread are written in their place in that order.
    void queue_job(JobKind kind, std::string bytes = {});
    void run_deferred() override;
    void run_next_job();
    void run_batch();
    std::optional<InternalError> run_job(QueuedJob& job);
    void finish_on_worker();
    void batch_done();
    bool jobs_idle() const { return !job_running_ && jobs_.empty(); }
    void maybe_unpause();

    runtime::Runtime& runtime_;
    const HttpClient& client_;
    const Entry& entry_;
    ProgressSink& sink_;
    OnEnd on_end_;

    CURL* easy_ = nullptr;
    bool curl_active_ = false;
    curl_slist* headers_ = nullptr;
    char error_buffer_[CURL_ERROR_SIZE] = {};

    std::optional<CachedCopy> cached_;
    bool restarting_ = false;  // the current request is a restart
    std::uint8_t attempt_ = 0;
    // Updated where the bytes are written: inline while no job is queued, else by the jobs.
    digest::Sha1 digest_;
    std::uint64_t size_ = 0;

    // The current response.
    long header_status_ = 0;
    long final_status_ = 0;  // status of the last complete header block
    bool header_location_ = false;
    bool final_location_ = false;  // the last complete header block named a Location
    bool in_header_block_ = false;
    std::optional<std::string> etag_;
    std::optional<std::string> last_modified_;
    bool body_started_ = false;
    // Set by the write callback when it stops the transfer.
    std::optional<EntryErrorKind> stopped_;
    long stopped_status_ = 0;

    bool target_requested_ = false;
    platform::File target_;  // touched by the workers while a job runs
    std::vector<QueuedJob> jobs_;
    bool job_running_ = false;
    bool batch_deferred_ = false;  // waiting for the turn to end before going to a worker
    std::size_t queued_bytes_ = 0;
    // Owned by the worker while job_running_.
    std::vector<QueuedJob> batch_;
    BatchOutcome outcome_;
    // Set by error_exit: a batch in flight stops before its next job.
    std::atomic<bool> cancelled_{false};
    // What finish and error_exit hand to their jobs.
    std::optional<std::string> final_etag_;
    std::optional<std::string> final_last_modified_;
    std::optional<EntryErrorKind> exit_kind_;

    // libcurl's own low-speed rule averages over seconds, so a burst hides a stall; this
    // watches for the time since the last byte instead.
    std::chrono::steady_clock::time_point last_activity_{};
    curl_off_t received_ = 0;
    bool stalled_ = false;

    bool paused_ = false;
    bool waiting_for_room_ = false;
    bool exiting_ = false;
    // Set on a worker when the target could not be opened; read by the later removal.
    bool open_failed_ = false;
    // The error exit came after a 200: remove the target even if its open never ran.
    bool remove_unopened_ = false;
    bool ended_ = false;
};

}  // namespace windlass::download
