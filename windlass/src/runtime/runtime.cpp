/*
 * Drives curl transfers on the calling thread and runs blocking jobs on worker threads, the two
 * sides meeting in two queues with a lock each. A job goes from submit to jobs_, a worker runs it
 * in work() and puts its continuation in done_, and turn() calls that on the loop thread. Idle
 * handles, deferred tasks and staged jobs have no lock, so the methods using them belong to the
 * loop thread.
 */
#include "runtime/runtime.hpp"

#include <cstdio>
#include <cstdlib>

namespace windlass::runtime {
namespace {

// Per thread, so separate threads may each run a runtime at the same time.
thread_local bool in_runtime = false;

}  // namespace

namespace detail {

LoopGuard::LoopGuard() {
    if (in_runtime) {
        std::fputs("windlass: block_on_new_runtime called from inside a running runtime\n", stderr);
        std::abort();
    }
    in_runtime = true;
}

LoopGuard::~LoopGuard() {
    in_runtime = false;
}

unsigned default_workers() {
    return 4;
}

}  // namespace detail

Runtime::Runtime(unsigned workers) {
    multi_ = curl_multi_init();
    if (multi_ == nullptr) {
        std::fputs("windlass: curl_multi_init failed\n", stderr);
        std::abort();
    }
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

Runtime::~Runtime() {
    {
        std::lock_guard lock(jobs_mutex_);
        // Set under the lock, so that no worker can test the wait condition, miss the change and
        // then sleep through notify_all.
        stopping_ = true;
    }
    jobs_ready_.notify_all();
    for (auto& worker : workers_)
        worker.join();
    // Continuations left over belong to tasks that are gone; dropping them is all there is.
    for (CURL* easy : idle_easies_)
        curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
}

CURL* Runtime::take_easy() {
    if (idle_easies_.empty()) return curl_easy_init();
    CURL* easy = idle_easies_.back();
    idle_easies_.pop_back();
    // A reused handle would otherwise carry the options of its last transfer.
    curl_easy_reset(easy);
    return easy;
}

void Runtime::give_easy(CURL* easy) {
    idle_easies_.push_back(easy);
}

void Runtime::add(CURL* easy, CurlTask& task) {
    // turn() reads this pointer back when the transfer ends, so the task must stay alive until
    // then or the handle be removed first.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, static_cast<void*>(&task));
    curl_multi_add_handle(multi_, easy);
}

void Runtime::remove(CURL* easy) {
    curl_multi_remove_handle(multi_, easy);
}

void Runtime::submit(Job job) {
    if (staging_) {
        staged_.push_back(std::move(job));
        return;
    }
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
    }
    jobs_ready_.notify_one();
}

void Runtime::defer(DeferredTask& task) {
    deferred_.push_back(&task);
}

void Runtime::run_deferred() {
    if (deferred_.empty()) return;
    staging_ = true;
    // A task that defers again while running is run again in this same call.
    while (!deferred_.empty()) {
        // Swapping lets deferred_ grow while this batch runs without disturbing the iteration.
        running_deferred_.swap(deferred_);
        for (DeferredTask* task : running_deferred_)
            task->run_deferred();
        running_deferred_.clear();
    }
    staging_ = false;
    if (staged_.empty()) return;
    std::size_t n = staged_.size();
    {
        std::lock_guard lock(jobs_mutex_);
        for (auto& job : staged_)
            jobs_.push_back(std::move(job));
    }
    staged_.clear();
    // One wake-up per job leaves the other workers asleep: 2 jobs among 4 workers send 2.
    if (n >= workers_.size()) {
        jobs_ready_.notify_all();
    } else {
        for (std::size_t i = 0; i < n; ++i)
            jobs_ready_.notify_one();
    }
}

void Runtime::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobs_mutex_);
            jobs_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tests the queue rather than stopping_, so remaining jobs are drained before the
            // worker leaves.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without a lock, so a slow job holds up neither submit nor the other workers.
        Continuation next = job();
        bool wake = false;
        {
            std::lock_guard lock(done_mutex_);
            done_.push_back(std::move(next));
            // An awake loop looks at done_ before it polls again; one wake-up is enough.
            wake = loop_sleeping_;
            loop_sleeping_ = false;
        }
        if (wake) curl_multi_wakeup(multi_);
    }
}

bool Runtime::deliver_continuations(bool may_sleep) {
    {
        std::lock_guard lock(done_mutex_);
        if (done_.empty()) {
            // Set under the lock that found done_ empty: a worker finishing later sees the flag
            // and sends a wake-up, which libcurl keeps for the next poll if none has begun.
            if (may_sleep) loop_sleeping_ = true;
            return false;
        }
        delivering_.swap(done_);
    }
    for (auto& next : delivering_) {
        if (next) next();
    }
    delivering_.clear();
    return true;
}

void Runtime::turn(int timeout_ms) {
    run_deferred();
    if (!deliver_continuations(true)) {
        curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr);
        std::lock_guard lock(done_mutex_);
        loop_sleeping_ = false;
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        // Copied out before the callback, as the message does not survive removal of its handle.
        CURLcode code = message->data.result;
        void* task = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &task);
        static_cast<CurlTask*>(task)->on_curl_done(code);
    }
    deliver_continuations();
    run_deferred();
}

}  // namespace windlass::runtime
