#pragma once
// The runtime of one blocking call: a curl multi handle driven by a loop on the calling
// thread, and a few worker threads for file work that may block. Both live exactly as long
// as the call; block_on_new_runtime builds them, runs the work and tears them down.

#include <curl/curl.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace windlass::runtime {

// Told on the loop thread when a curl transfer added to the runtime has ended.
class CurlTask {
  public:
    virtual void on_curl_done(CURLcode code) = 0;

  protected:
    ~CurlTask() = default;
};

// Called on the loop thread at the next turn boundary after Runtime::defer.
class DeferredTask {
  public:
    virtual void run_deferred() = 0;

  protected:
    ~DeferredTask() = default;
};

class Runtime {
  public:
    // The continuation a file job hands back; it runs on the loop thread.
    using Continuation = std::move_only_function<void()>;
    using Job = std::move_only_function<Continuation()>;

    explicit Runtime(unsigned workers);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Joins the workers after they have run every job already given.
    ~Runtime();

    CURLM* multi() const { return multi_; }

    // An easy handle, fresh or reused (reset) from an earlier transfer of this call.
    CURL* take_easy();
    void give_easy(CURL* easy);

    // Starts `easy`; its end goes to `task`.
    void add(CURL* easy, CurlTask& task);
    void remove(CURL* easy);

    // Runs `job` on a worker; the continuation it returns runs later on the loop thread.
    void submit(Job job);

    // Calls task.run_deferred() at the start or end of a turn, once per call of defer. The task
    // must stay alive until then. Lets a task gather work from one turn into one job.
    void defer(DeferredTask& task);

    // One turn of the loop: waits up to `timeout_ms` for socket activity or a finished job,
    // advances the transfers and delivers their ends and the finished jobs.
    void turn(int timeout_ms);

  private:
    // With `may_sleep`, an empty result marks the loop as about to poll, under the lock.
    bool deliver_continuations(bool may_sleep = false);
    void run_deferred();
    void work();

    CURLM* multi_ = nullptr;
    std::vector<CURL*> idle_easies_;

    std::mutex jobs_mutex_;
    std::condition_variable jobs_ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;

    std::vector<DeferredTask*> deferred_;
    std::vector<DeferredTask*> running_deferred_;
    // Jobs submitted by deferred tasks, handed to the workers together.
    bool staging_ = false;
    std::vector<Job> staged_;

    std::mutex done_mutex_;
    std::vector<Continuation> done_;
    std::vector<Continuation> delivering_;
    // The loop is in (or about to enter) curl_multi_poll and no wake-up was sent since.
    bool loop_sleeping_ = false;
};

namespace detail {
// Marks the calling thread as running a runtime; a nested call aborts the process.
class LoopGuard {
  public:
    LoopGuard();
    ~LoopGuard();
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;
};
unsigned default_workers();
}  // namespace detail

// Builds a runtime, runs `work(runtime)` on the calling thread and tears the runtime down
// (joining its workers) before returning work's result.
//
// Calling it again from inside `work` (or from a handler called by it) is a programming
// fault: one thread drives one loop at a time. The process aborts with a message.
template <class F>
std::invoke_result_t<F, Runtime&> block_on_new_runtime(F&& work) {
    detail::LoopGuard guard;
    Runtime runtime(detail::default_workers());
    return std::forward<F>(work)(runtime);
}

}  // namespace windlass::runtime
