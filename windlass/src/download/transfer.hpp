#pragma once
// One entry's transfer inside a runtime: a small state machine moved on by curl callbacks
// and by the file jobs it gives to the runtime's workers. Internal to the download module.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

class Transfer final : public runtime::CurlTask {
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
    using FileJob = std::move_only_function<std::optional<InternalError>(platform::File&)>;
    // Runs on the loop thread after a job, instead of the usual handling of its failure.
    using Then = std::move_only_function<void(std::optional<InternalError>)>;
    struct QueuedJob {
        FileJob work;
        std::size_t bytes;
        Then then;
        bool is_write = false;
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

    // File jobs run one at a time, in order, on the workers.
    void queue_job(FileJob job, std::size_t bytes, Then then = {}, bool is_write = false);
    void run_next_job();
    void job_done(std::optional<InternalError> error, std::size_t bytes, Then then);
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
    std::deque<QueuedJob> jobs_;
    bool job_running_ = false;
    std::size_t queued_bytes_ = 0;
    std::optional<InternalError> job_error_;

    // libcurl's own low-speed rule averages over seconds, so a burst hides a stall; this
    // watches for the time since the last byte instead.
    std::chrono::steady_clock::time_point last_activity_{};
    curl_off_t received_ = 0;
    bool stalled_ = false;

    bool paused_ = false;
    bool waiting_for_room_ = false;
    bool finishing_ = false;  // body complete, waiting for the writes
    bool exiting_ = false;
    bool ended_ = false;
};

}  // namespace windlass::download
